// DOS file services (3Ch to 42h) over host directories, with DOS's names and
// error codes:
// - A drive letter maps to a host directory, its root; the current
//   directory of every drive is its root.
// - Names are case-insensitive, created in upper case, cut to 8.3 as DOS
//   cuts them; trailing blanks are dropped; '\' (or '/') separates.
// - "." and ".." are resolved, ".." at the root staying at the root; a path
//   never reaches a host file outside the root, through a symbolic link
//   neither (such a link is refused with 5, access denied).
// - Errors: a drive not mapped 3 (DOS's handle calls report an unknown drive
//   in a path as path not found, not 15); a directory of the path missing 3; the file
//   missing on open or delete 2; an empty name, a name ending in '\' or one
//   with characters DOS refuses 3; no free handle 4; a read-only file (no
//   owner write permission on the host, whoever runs us) opened for writing,
//   cut by a create or deleted 5, and a directory named as a file 5; a handle
//   not open 6.
// - Handles 5 to 19 are files (0 to 4 are DOS's standard devices; a write
//   to 1 or 2 goes to the console).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <variant>

#include "platform/pc.h"
#include "platform/virtual/machine.h"

namespace vpc {

namespace fs = std::filesystem;

namespace {

constexpr uint16_t FirstFileHandle = 5;
constexpr uint16_t HandleTableSize = 20;
constexpr size_t PathMax = 127;

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool validNameChar(uint8_t c) {
    if (c < 0x20) return false;
    static constexpr char refused[] = "\"*+,/:;<=>?[\\]|";
    return std::memchr(refused, c, sizeof refused - 1) == nullptr;
}

// A path component as DOS names it: base cut to 8 and extension to 3
// characters, in upper case; "." and ".." as they are; none when invalid.
std::optional<std::string> dosComponent(std::string_view part) {
    if (part == "." || part == "..") return std::string(part);
    size_t dot = part.find('.');
    std::string_view base = part.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : part.substr(dot + 1);
    if (base.empty() || ext.find('.') != std::string_view::npos) return std::nullopt;
    for (char c : part)
        if (c != '.' && !validNameChar(static_cast<uint8_t>(c))) return std::nullopt;
    std::string name = upper(base.substr(0, 8));
    if (!ext.empty()) name += "." + upper(ext.substr(0, 3));
    return name;
}

// The host entry of dir whose name is dosName ignoring case; an entry spelt
// exactly so wins, then the first in name order. The entry keeps the type
// the directory listing gave.
std::optional<fs::directory_entry> findEntry(const fs::path& dir, const std::string& dosName) {
    std::error_code ec;
    std::optional<fs::directory_entry> best;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
        std::string name = entry.path().filename().string();
        if (upper(name) != dosName) continue;
        if (name == dosName) return entry;
        if (!best || name < best->path().filename().string()) best = entry;
    }
    return best;
}

bool inside(const fs::path& root, const fs::path& canonicalPath) {
    const std::string& r = root.native();
    const std::string& p = canonicalPath.native();
    if (p == r) return true;
    return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && (r.back() == '/' || p[r.size()] == '/');
}

struct Target {
    char drive = 'C';
    fs::path dir;                    // host directory that holds the name (canonical)
    std::string name;                // the DOS name, upper case
    std::string dosPath;             // drive, root and every name: "C:\\SUB\\NAME.EXT"
    std::optional<fs::path> entry;   // the host directory entry found
    std::optional<fs::path> file;    // what it leads to, inside the root
    bool refused = false;            // a link that leaves the root or leads nowhere
    bool directory = false;          // the name is a directory
};

std::variant<Target, uint16_t> resolve(VirtualPc::Impl& m, const char* path) {
    std::string s(path);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    if (s.size() > PathMax) return uint16_t{pc::DosError::PathNotFound};
    Target t;
    t.drive = static_cast<char>('A' + m.config.currentDrive);
    std::string_view rest = s;
    if (rest.size() >= 2 && rest[1] == ':') {
        char d = upper(rest.substr(0, 1))[0];
        if (d < 'A' || d > 'Z') return uint16_t{pc::DosError::PathNotFound};
        t.drive = d;
        rest.remove_prefix(2);
    }
    auto mapped = m.config.drives.find(t.drive);
    if (mapped == m.config.drives.end()) return uint16_t{pc::DosError::PathNotFound};
    std::error_code ec;
    fs::path root = fs::canonical(mapped->second, ec);
    if (ec || !fs::is_directory(root)) return uint16_t{pc::DosError::PathNotFound};

    std::vector<std::string_view> parts;
    size_t begin = 0;
    for (size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || rest[i] == '\\' || rest[i] == '/') {
            parts.push_back(rest.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    // A leading separator names the root, where the walk starts anyway.
    if (parts.size() > 1 && parts.front().empty()) parts.erase(parts.begin());

    std::vector<fs::path> walked;  // directories below the root, as DOS sees them
    std::vector<std::string> walkedNames;
    auto here = [&] { return walked.empty() ? root : walked.back(); };
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        std::optional<std::string> name = dosComponent(parts[i]);
        if (!name) return uint16_t{pc::DosError::PathNotFound};
        if (*name == ".") continue;
        if (*name == "..") {
            if (!walked.empty()) {
                walked.pop_back();
                walkedNames.pop_back();
            }
            continue;
        }
        std::optional<fs::directory_entry> entry = findEntry(here(), *name);
        if (!entry) return uint16_t{pc::DosError::PathNotFound};
        fs::path dir = fs::canonical(entry->path(), ec);
        if (ec || !inside(root, dir) || !fs::is_directory(dir, ec)) return uint16_t{pc::DosError::PathNotFound};
        walked.push_back(dir);
        walkedNames.push_back(*name);
    }
    std::optional<std::string> name = dosComponent(parts.back());
    if (!name) return uint16_t{pc::DosError::PathNotFound};
    t.dir = here();
    if (*name == "." || *name == "..") {
        t.directory = true;
        return t;
    }
    t.name = *name;
    t.dosPath = std::string(1, t.drive) + ":\\";
    for (const std::string& dirName : walkedNames) t.dosPath += dirName + "\\";
    t.dosPath += t.name;
    std::optional<fs::directory_entry> found = findEntry(t.dir, t.name);
    if (found) {
        t.entry = found->path();
        fs::path file = fs::canonical(*t.entry, ec);
        if (ec || !inside(root, file)) {
            t.refused = true;
        } else {
            t.file = file;
            // The listing's type, with no stat unless the entry is a link:
            // a stat of the file just before it is opened made the host's
            // reads of it that follow, the ones the disk tests time, 5 to
            // 10% slower on ext4 (measured with scripts/fidelity/
            // disk_path.sh; why is not known).
            t.directory = found->is_directory(ec);
        }
    }
    return t;
}

bool readOnly(VirtualPc::Impl& m, const Target& t) {
    if (m.config.faults.readOnly.count(t.dosPath)) return true;
    struct stat st {};
    return ::stat(t.file->c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

uint16_t freeHandle(VirtualPc::Impl& m) {
    for (uint16_t h = FirstFileHandle; h < HandleTableSize; ++h)
        if (!m.files.count(h)) return h;
    return 0;
}

pc::DosResult failure(uint16_t code) { return pc::DosResult{true, code}; }

pc::DosResult openHandle(VirtualPc::Impl& m, uint16_t handle, int fd, const fs::path& host, char drive,
                         bool canRead, bool canWrite) {
    OpenFile file;
    file.fd = fd;
    file.host = host;
    file.drive = drive;
    file.canRead = canRead;
    file.canWrite = canWrite;
    m.files[handle] = file;
    return pc::DosResult{false, handle};
}

// The models of the calls: what DOS does, given that the fault plan let the
// call through. Each gives the call's outcome and nothing else.

pc::DosResult create(VirtualPc::Impl& m, const char* path, uint16_t attributes) {
    uint16_t handle = freeHandle(m);
    if (!handle) return failure(pc::DosError::TooManyOpenFiles);
    auto resolved = resolve(m, path);
    if (auto* error = std::get_if<uint16_t>(&resolved)) return failure(*error);
    Target& t = std::get<Target>(resolved);
    // Volume labels and directories are not made by this call.
    if (t.refused || t.directory || (attributes & (pc::FileAttribute::VolumeLabel | pc::FileAttribute::Directory)))
        return failure(pc::DosError::AccessDenied);
    int fd;
    fs::path host;
    if (t.file) {
        if (readOnly(m, t)) return failure(pc::DosError::AccessDenied);
        host = *t.file;
        fd = ::open(host.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    } else {
        host = t.dir / t.name;
        // The read-only attribute makes the new file read-only; this handle still writes.
        fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    (attributes & pc::FileAttribute::ReadOnly) ? 0444 : 0666);
    }
    if (fd < 0) return failure(pc::DosError::AccessDenied);
    return openHandle(m, handle, fd, host, t.drive, true, true);
}

pc::DosResult open(VirtualPc::Impl& m, const char* path, uint8_t access) {
    uint8_t mode = access & 7;  // the sharing bits are not modelled
    if (mode > pc::OpenAccess::ReadWrite) return failure(pc::DosError::InvalidAccessCode);
    uint16_t handle = freeHandle(m);
    if (!handle) return failure(pc::DosError::TooManyOpenFiles);
    auto resolved = resolve(m, path);
    if (auto* error = std::get_if<uint16_t>(&resolved)) return failure(*error);
    Target& t = std::get<Target>(resolved);
    if (t.refused || t.directory) return failure(pc::DosError::AccessDenied);
    if (!t.file) return failure(pc::DosError::FileNotFound);
    if (mode != pc::OpenAccess::ReadOnly && readOnly(m, t)) return failure(pc::DosError::AccessDenied);
    static constexpr int flags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    int fd = ::open(t.file->c_str(), flags[mode] | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return failure(pc::DosError::AccessDenied);
    return openHandle(m, handle, fd, *t.file, t.drive, mode != pc::OpenAccess::WriteOnly,
                      mode != pc::OpenAccess::ReadOnly);
}

pc::DosResult close(VirtualPc::Impl& m, uint16_t handle) {
    auto it = m.files.find(handle);
    if (it == m.files.end()) return failure(pc::DosError::InvalidHandle);
    ::close(it->second.fd);
    m.files.erase(it);
    return pc::DosResult{false, 0};
}

pc::DosResult read(VirtualPc::Impl& m, uint16_t handle, void* buffer, uint16_t count) {
    auto it = m.files.find(handle);
    if (it == m.files.end()) return failure(pc::DosError::InvalidHandle);
    OpenFile& file = it->second;
    if (!file.canRead) return failure(pc::DosError::AccessDenied);
    uint16_t want = count;
    unsigned occurrence = m.callCounts[0x3F];
    for (const FaultPlan::ShortRead& shortRead : m.config.faults.shortReads)
        if (shortRead.occurrence == occurrence) want = std::min(want, shortRead.bytes);
    uint16_t got = 0;
    while (got < want) {
        ssize_t n = ::read(file.fd, static_cast<uint8_t*>(buffer) + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got = static_cast<uint16_t>(got + n);
    }
    file.position += got;
    return pc::DosResult{false, got};
}

pc::DosResult write(VirtualPc::Impl& m, uint16_t handle, const void* data, uint16_t count) {
    auto it = m.files.find(handle);
    if (it == m.files.end()) {
        if (handle == 1 || handle == 2) {
            for (uint16_t i = 0; i < count; ++i) m.teletype(static_cast<const uint8_t*>(data)[i]);
            m.consoleWritten();
            return pc::DosResult{false, count};
        }
        return failure(pc::DosError::InvalidHandle);
    }
    OpenFile& file = it->second;
    if (!file.canWrite) return failure(pc::DosError::AccessDenied);
    if (count == 0) {
        // DOS sets the file's length to the position on a write of 0 bytes.
        if (::ftruncate(file.fd, file.position) != 0) return failure(pc::DosError::AccessDenied);
        return pc::DosResult{false, 0};
    }
    // A file ends below 2 GiB on DOS's disks: a write beyond finds the disk full.
    uint64_t end = 0x7FFFFFFF;
    // Only a drive with a room limit needs the file's size: a system call per
    // write would cost the disk tests a quarter of their time.
    auto room = m.config.faults.driveRoom.find(file.drive);
    uint64_t size = 0;
    if (room != m.config.faults.driveRoom.end()) {
        struct stat st {};
        ::fstat(file.fd, &st);
        size = static_cast<uint64_t>(st.st_size);
        end = std::min<uint64_t>(end, size + room->second);
    }
    uint16_t want = file.position >= end ? 0 : static_cast<uint16_t>(std::min<uint64_t>(count, end - file.position));
    uint16_t done = 0;
    while (done < want) {
        ssize_t n = ::write(file.fd, static_cast<const uint8_t*>(data) + done, want - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the host disk is full: a short count, as DOS gives
        done = static_cast<uint16_t>(done + n);
    }
    if (room != m.config.faults.driveRoom.end()) {
        uint64_t newEnd = static_cast<uint64_t>(file.position) + done;
        uint64_t grown = newEnd > size ? newEnd - size : 0;
        room->second -= std::min(room->second, grown);
    }
    file.position += done;
    return pc::DosResult{false, done};
}

pc::DosResult remove(VirtualPc::Impl& m, const char* path) {
    auto resolved = resolve(m, path);
    if (auto* error = std::get_if<uint16_t>(&resolved)) return failure(*error);
    Target& t = std::get<Target>(resolved);
    if (t.refused || t.directory) return failure(pc::DosError::AccessDenied);
    if (!t.file) return failure(pc::DosError::FileNotFound);
    if (readOnly(m, t)) return failure(pc::DosError::AccessDenied);
    // The directory entry goes: a link inside the root, not what it leads to.
    if (::unlink(t.entry->c_str()) != 0) return failure(pc::DosError::AccessDenied);
    return pc::DosResult{false, 0};
}

pc::DosResult seek(VirtualPc::Impl& m, uint16_t handle, uint8_t method, uint32_t offset) {
    auto it = m.files.find(handle);
    if (it == m.files.end()) return failure(pc::DosError::InvalidHandle);
    if (method > pc::SeekFrom::End) return failure(pc::DosError::InvalidFunction);
    OpenFile& file = it->second;
    int64_t base = 0;
    if (method == pc::SeekFrom::Current) base = file.position;
    if (method == pc::SeekFrom::End) {
        struct stat st {};
        ::fstat(file.fd, &st);
        base = st.st_size;
    }
    // CX:DX is added to the base as a 32-bit number: a position before the
    // start wraps round to just under 4 GiB, and the call still succeeds, as
    // FreeDOS does (the conformance program shows it). Reads there find the
    // end of the file, and writes there find no room (write, above).
    file.position = static_cast<uint32_t>(base) + offset;
    // The host's file offset follows the DOS position, so that reads and
    // writes are the plain system calls a program on the host would make.
    ::lseek(file.fd, static_cast<off_t>(file.position), SEEK_SET);
    return pc::DosResult{false, static_cast<uint16_t>(file.position)};
}

// Every file call: counted and perhaps failed by the fault plan, otherwise
// modelled, then recorded with its outcome.
template <typename Model>
pc::DosResult fileCall(FileCall call, Model&& model) {
    VirtualPc::Impl& m = machine();
    uint16_t code = 0;
    const pc::DosResult result = faultedCall(m, call.function, &code) ? failure(code) : model(m);
    if (m.config.recordFileCalls) {
        call.carry = result.carry;
        call.ax = result.ax;
        m.pc.records.fileCalls.push_back(std::move(call));
    }
    return result;
}

}  // namespace

}  // namespace vpc

namespace pc {

using vpc::FileCall;
using vpc::fileCall;
using Machine = vpc::VirtualPc::Impl;

DosResult dosCreate(const char* path, uint16_t attributes) {
    return fileCall(FileCall{0x3C, path, 0, attributes},
                    [&](Machine& m) { return vpc::create(m, path, attributes); });
}

DosResult dosOpen(const char* path, uint8_t access) {
    return fileCall(FileCall{0x3D, path, 0, access}, [&](Machine& m) { return vpc::open(m, path, access); });
}

DosResult dosClose(uint16_t handle) {
    return fileCall(FileCall{0x3E, {}, handle}, [&](Machine& m) { return vpc::close(m, handle); });
}

DosResult dosRead(uint16_t handle, void* buffer, uint16_t count) {
    return fileCall(FileCall{0x3F, {}, handle, count},
                    [&](Machine& m) { return vpc::read(m, handle, buffer, count); });
}

DosResult dosWrite(uint16_t handle, const void* data, uint16_t count) {
    return fileCall(FileCall{0x40, {}, handle, count},
                    [&](Machine& m) { return vpc::write(m, handle, data, count); });
}

DosResult dosDelete(const char* path) {
    return fileCall(FileCall{0x41, path}, [&](Machine& m) { return vpc::remove(m, path); });
}

DosResult dosSeek(uint16_t handle, uint8_t method, uint32_t offset) {
    return fileCall(FileCall{0x42, {}, handle, method},
                    [&](Machine& m) { return vpc::seek(m, handle, method, offset); });
}

}  // namespace pc
