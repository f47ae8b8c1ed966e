#include "platform/virtual/dos_paths.h"

#include <cstring>
#include <string_view>

namespace vpc {

namespace fs = std::filesystem;

namespace {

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

// The steps of resolve, in their order. Each gives false where the name
// leads nowhere.

// The drive letter before a ':', else the current drive's.
bool takeDrive(const VirtualPc::Impl& m, std::string_view& rest, Target& t) {
    t.drive = static_cast<char>('A' + m.config.currentDrive);
    if (rest.size() < 2 || rest[1] != ':') return true;
    t.drive = upper(rest.substr(0, 1))[0];
    rest.remove_prefix(2);
    return t.drive >= 'A' && t.drive <= 'Z';
}

// The drive's folder, which must be a host directory.
bool findRoot(const VirtualPc::Impl& m, Target& t) {
    auto mapped = m.config.drives.find(t.drive);
    if (mapped == m.config.drives.end()) return false;
    t.driveMapped = true;
    t.shownRoot = mapped->second;
    std::error_code ec;
    fs::path root = fs::canonical(mapped->second, ec);
    if (ec) return false;
    if (!fs::is_directory(root, ec)) {
        t.rootNotFolder = true;
        return false;
    }
    t.root = root;
    return true;
}

// The parts between separators; a leading separator names the root, where
// the walk starts anyway.
std::vector<std::string_view> splitParts(std::string_view rest) {
    std::vector<std::string_view> parts;
    size_t begin = 0;
    for (size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || rest[i] == '\\' || rest[i] == '/') {
            parts.push_back(rest.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    if (parts.size() > 1 && parts.front().empty()) parts.erase(parts.begin());
    return parts;
}

// Down every part but the last from the root: "." stays, ".." goes up but
// never above the root, a folder is found whatever its case and must lie
// inside the root.
bool walkFolders(Target& t, const std::vector<std::string_view>& parts) {
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        std::optional<std::string> name = dosComponent(parts[i]);
        if (!name) return false;
        if (*name == ".") continue;
        if (*name == "..") {
            if (!t.folders.empty()) {
                t.folders.pop_back();
                t.folderNames.pop_back();
            }
            continue;
        }
        std::optional<fs::directory_entry> entry = findEntry(t.dir(), *name);
        if (!entry) {
            t.missingFolder = *name;
            return false;
        }
        std::error_code ec;
        fs::path dir = fs::canonical(entry->path(), ec);
        if (ec || !inside(t.root, dir) || !fs::is_directory(dir, ec)) {
            t.missingFolder = entry->path().filename().string();
            return false;
        }
        t.folders.push_back(dir);
        t.folderNames.push_back(*name);
    }
    return true;
}

// The last part: "." and ".." name folders; a file is found whatever its
// case, and what a link leads to must lie inside the root.
bool findName(Target& t, std::string_view part) {
    std::optional<std::string> name = dosComponent(part);
    if (!name) return false;
    if (*name == "." || *name == "..") {
        t.directory = true;
        return true;
    }
    t.name = *name;
    t.dosPath = std::string(1, t.drive) + ":\\";
    for (const std::string& dirName : t.folderNames) t.dosPath += dirName + "\\";
    t.dosPath += t.name;
    std::optional<fs::directory_entry> found = findEntry(t.dir(), t.name);
    if (!found) return true;
    t.entry = found->path();
    std::error_code ec;
    fs::path file = fs::canonical(*t.entry, ec);
    // An entry that went since the listing (another program removed it) is
    // no link to nothing: the name is free.
    std::error_code linkError;
    if (ec && !fs::is_symlink(fs::symlink_status(*t.entry, linkError))) {
        t.entry.reset();
        return true;
    }
    if (ec || !inside(t.root, file)) {
        t.refused = true;
        t.linkToNothing = static_cast<bool>(ec);
        return true;
    }
    t.file = file;
    // The listing's type, with no stat unless the entry is a link: a stat of
    // the file just before it is opened made the host's reads of it that
    // follow, the ones the disk tests time, 5 to 10% slower on ext4
    // (measured with scripts/fidelity/disk_path.sh; why is not known).
    t.directory = found->is_directory(ec);
    return true;
}

Target follow(const VirtualPc::Impl& m, std::string_view path) {
    Target t;
    std::string_view rest = path.substr(0, path.find_last_not_of(' ') + 1);
    const bool tooLong = rest.size() > PathMax;
    if (!takeDrive(m, rest, t) || !findRoot(m, t)) return t;
    std::vector<std::string_view> parts = splitParts(rest);
    if (!walkFolders(t, parts)) return t;
    // Past DOS's length a name leads nowhere, wherever its folders are.
    if (tooLong || !findName(t, parts.back())) return t;
    t.error = 0;
    return t;
}

// A path inside the root as the drive map spells the root.
fs::path shownOnHost(const Target& t, const fs::path& inRoot) {
    fs::path below = inRoot.lexically_relative(t.root);
    return below.empty() || below == "." ? t.shownRoot : t.shownRoot / below;
}

// What the records keep of a name followed.
ResolvedName resolvedName(const Target& t, const char* path) {
    ResolvedName r;
    r.dosName = path;
    r.drive = t.drive;
    r.driveMapped = t.driveMapped;
    if (!t.driveMapped) return r;
    r.rootFound = !t.root.empty();
    r.rootNotFolder = t.rootNotFolder;
    r.linkLeavesDrive = t.refused && !t.linkToNothing;
    r.linkToNothing = t.linkToNothing;
    r.isFolder = t.directory;
    r.folderFound = !t.root.empty() && t.missingFolder.empty();
    r.folder = t.root.empty() ? t.shownRoot : shownOnHost(t, t.dir());
    if (!t.missingFolder.empty()) r.folder /= t.missingFolder;
    if (r.folderFound && !t.name.empty()) r.file = t.entry ? shownOnHost(t, *t.entry) : r.folder / t.name;
    return r;
}

}  // namespace

Target resolve(VirtualPc::Impl& m, const char* path) {
    Target t = follow(m, path);
    m.pc.records.resolved = resolvedName(t, path);
    return t;
}

}  // namespace vpc
