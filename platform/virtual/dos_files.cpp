// DOS file services (3Ch to 42h) over host directories, with DOS's error
// codes; the names are found as dos_paths.h says.
// - Errors: a drive not mapped 3 (DOS's handle calls report an unknown drive
//   in a path as path not found, not 15); a directory of the path missing 3; the file
//   missing on open or delete 2; an empty name, a name ending in '\' or one
//   with characters DOS refuses 3; no free handle 4; a read-only file (no
//   owner write permission on the host, whoever runs us) opened for writing,
//   cut by a create or deleted 5, and a directory named as a file 5; a handle
//   not open 6. A system call the host refuses gives 5 whatever its error
//   number, which the records keep beside the name (ResolvedName::refusal);
//   a file gone since its name was looked up is not found (2) on an open
//   or a delete.
// - Handles 5 to 19 are files (0 to 4 are DOS's standard devices; a write
//   to 1 or 2 goes to the console).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>

#include "platform/pc.h"
#include "platform/virtual/append_lock.h"
#include "platform/virtual/dos_paths.h"
#include "platform/virtual/machine.h"

namespace vpc {

namespace fs = std::filesystem;

namespace {

constexpr uint16_t FirstFileHandle = 5;
constexpr uint16_t HandleTableSize = 20;

// True when the file found is read-only, so that DOS refuses to change it;
// the records note it beside the name.
bool refusedAsReadOnly(VirtualPc::Impl& m, const Target& t) {
    struct stat st {};
    const bool readOnly = m.config.faults.readOnly.count(t.dosPath) ||
                          (::stat(t.file->c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0);
    if (readOnly) m.pc.records.resolved->readOnly = true;
    return readOnly;
}

// What the host's error number means where DOS says access denied;
// `folderChange` for a call that adds or removes a name in the folder (a
// create of a new file, a delete), whose permissions are then the folder's.
HostRefusal refusalFor(int error, bool folderChange) {
    switch (error) {
    case EEXIST: return HostRefusal::fileAppeared;
    case ENOENT: return folderChange ? HostRefusal::other : HostRefusal::fileRemoved;
    case EACCES:
    case EPERM: return folderChange ? HostRefusal::folderNotWritable : HostRefusal::fileNotWritable;
    case EROFS: return HostRefusal::readOnlyFileSystem;
    case ENOSPC:
    case EDQUOT: return HostRefusal::diskFull;
    case ELOOP: return HostRefusal::becameLink;
    default: return HostRefusal::other;
    }
}

// The host refused the named file's system call with `error`: the records
// keep why, and the program gets DOS's access denied.
pc::DosResult refusedByHost(VirtualPc::Impl& m, const fs::path& host, int error, bool folderChange) {
    ResolvedName& name = *m.pc.records.resolved;
    name.hostError = error;
    name.refusal = refusalFor(error, folderChange);
    // What appeared under a new name may be a link.
    std::error_code ec;
    if (error == EEXIST && fs::is_symlink(fs::symlink_status(host, ec))) name.refusal = HostRefusal::becameLink;
    return pc::DosResult{true, pc::DosError::AccessDenied};
}

// The system call that opens the named host file, after the fault plan's
// look-in (beforeHostOpen).
int openHost(VirtualPc::Impl& m, const fs::path& host, int flags, mode_t mode = 0) {
    if (m.config.faults.beforeHostOpen) m.config.faults.beforeHostOpen(host);
    return ::open(host.c_str(), flags, mode);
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

pc::DosResult create(VirtualPc::Impl& m, const Target& t, const char* path, uint16_t attributes) {
    // The create after an open for writing that found no file appends
    // under that open's lock.
    FolderHold hold = takePendingCreate(m, t.dosPath);
    std::lock_guard changing(m.fileHold);
    checkFileCallsGoOn(m);
    uint16_t handle = freeHandle(m);
    if (!handle) return failure(pc::DosError::TooManyOpenFiles);
    if (t.error) return failure(t.error);
    // Volume labels and directories are not made by this call.
    if (t.refused || t.directory || (attributes & (pc::FileAttribute::VolumeLabel | pc::FileAttribute::Directory)))
        return failure(pc::DosError::AccessDenied);
    int fd;
    fs::path host;
    if (t.file) {
        if (refusedAsReadOnly(m, t)) return failure(pc::DosError::AccessDenied);
        host = *t.file;
        fd = openHost(m, host, O_RDWR | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    } else {
        host = t.dir() / t.name;
        // The read-only attribute makes the new file read-only; this handle
        // still writes. A file that another program makes under the name
        // meanwhile is not written over (O_EXCL).
        fd = openHost(m, host, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                      (attributes & pc::FileAttribute::ReadOnly) ? 0444 : 0666);
    }
    if (fd < 0) return refusedByHost(m, host, errno, !t.file);
    const pc::DosResult made = openHandle(m, handle, fd, host, t.drive, true, true);
    m.files[handle].lockedFolder = hold.keep();
    m.created.push_back({path, host});
    return made;
}

// The open of a name found, in the access mode asked.
pc::DosResult openFound(VirtualPc::Impl& m, uint16_t handle, const Target& t, uint8_t mode) {
    if (t.error) return failure(t.error);
    if (t.refused || t.directory) return failure(pc::DosError::AccessDenied);
    if (!t.file) return failure(pc::DosError::FileNotFound);
    if (mode != pc::OpenAccess::ReadOnly && refusedAsReadOnly(m, t)) return failure(pc::DosError::AccessDenied);
    static constexpr int flags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    int fd = mode == pc::OpenAccess::ReadOnly ? ::open(t.file->c_str(), flags[mode] | O_CLOEXEC | O_NOFOLLOW)
                                              : openHost(m, *t.file, flags[mode] | O_CLOEXEC | O_NOFOLLOW);
    // A file removed since it was found is not there, as DOS would say.
    if (fd < 0 && errno == ENOENT) return failure(pc::DosError::FileNotFound);
    if (fd < 0) return refusedByHost(m, *t.file, errno, false);
    return openHandle(m, handle, fd, *t.file, t.drive, mode != pc::OpenAccess::WriteOnly,
                      mode != pc::OpenAccess::ReadOnly);
}

pc::DosResult open(VirtualPc::Impl& m, const Target& found, const char* path, uint8_t access) {
    uint8_t mode = access & 7;  // the sharing bits are not modelled
    if (mode > pc::OpenAccess::ReadWrite) return failure(pc::DosError::InvalidAccessCode);
    uint16_t handle = freeHandle(m);
    if (!handle) return failure(pc::DosError::TooManyOpenFiles);
    if (found.error || mode == pc::OpenAccess::ReadOnly) return openFound(m, handle, found, mode);
    // For writing the folder is locked first and the name looked at again:
    // another program's append may have made the file meanwhile.
    FolderHold hold = holdFolder(m, found.dir());
    const Target t = resolve(m, path);
    const pc::DosResult opened = openFound(m, handle, t, mode);
    if (!opened.carry) m.files[handle].lockedFolder = hold.keep();
    else if (opened.failedWith(pc::DosError::FileNotFound)) m.pendingCreate = {hold.keep(), t.dosPath};
    return opened;
}

pc::DosResult close(VirtualPc::Impl& m, uint16_t handle) {
    auto it = m.files.find(handle);
    if (it == m.files.end()) return failure(pc::DosError::InvalidHandle);
    ::close(it->second.fd);
    releaseHandleLock(m, it->second);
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
    file.written = true;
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
    if (want < count && m.config.writeBeyondRoom == WriteBeyondRoom::Nothing) want = 0;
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
    // A record cut short is over: others may append after what it holds.
    if (done < count) releaseHandleLock(m, file);
    return pc::DosResult{false, done};
}

pc::DosResult remove(VirtualPc::Impl& m, const Target& t) {
    std::lock_guard changing(m.fileHold);
    checkFileCallsGoOn(m);
    if (t.error) return failure(t.error);
    if (t.refused || t.directory) return failure(pc::DosError::AccessDenied);
    if (!t.file) return failure(pc::DosError::FileNotFound);
    if (refusedAsReadOnly(m, t)) return failure(pc::DosError::AccessDenied);
    // The directory entry goes: a link inside the root, not what it leads to.
    if (::unlink(t.entry->c_str()) != 0)
        return errno == ENOENT ? failure(pc::DosError::FileNotFound) : refusedByHost(m, *t.entry, errno, true);
    std::erase_if(m.created, [&](const CreatedFile& c) { return c.host == *t.entry || c.host == *t.file; });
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
// modelled; a failure ends the append it was part of; then recorded with its
// outcome.
template <typename Model>
pc::DosResult fileCall(FileCall call, Model&& model, const std::string& dosPath = {}) {
    VirtualPc::Impl& m = machine();
    settlePendingCreate(m, call.function, dosPath);
    uint16_t code = 0;
    const pc::DosResult result = faultedCall(m, call.function, &code) ? failure(code) : model(m);
    if (result.carry) releaseAfterFailure(m, call);
    if (m.config.recordFileCalls) {
        call.carry = result.carry;
        call.ax = result.ax;
        m.pc.records.fileCalls.push_back(std::move(call));
    }
    return result;
}

// A call that names a file: the name is followed first, whatever the fault
// plan makes of the call, so that the records say where it led.
template <typename Model>
pc::DosResult namedFileCall(FileCall call, Model&& model) {
    const Target target = resolve(machine(), call.path.c_str());
    return fileCall(
        std::move(call), [&](VirtualPc::Impl& m) { return model(m, target); }, target.dosPath);
}

}  // namespace

}  // namespace vpc

namespace pc {

using vpc::FileCall;
using vpc::fileCall;
using vpc::namedFileCall;
using vpc::Target;
using Machine = vpc::VirtualPc::Impl;

DosResult dosCreate(const char* path, uint16_t attributes) {
    return namedFileCall(FileCall{0x3C, path, 0, attributes},
                         [&](Machine& m, const Target& t) { return vpc::create(m, t, path, attributes); });
}

DosResult dosOpen(const char* path, uint8_t access) {
    return namedFileCall(FileCall{0x3D, path, 0, access},
                         [&](Machine& m, const Target& t) { return vpc::open(m, t, path, access); });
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
    return namedFileCall(FileCall{0x41, path}, [&](Machine& m, const Target& t) { return vpc::remove(m, t); });
}

DosResult dosSeek(uint16_t handle, uint8_t method, uint32_t offset) {
    return fileCall(FileCall{0x42, {}, handle, method},
                    [&](Machine& m) { return vpc::seek(m, handle, method, offset); });
}

}  // namespace pc
