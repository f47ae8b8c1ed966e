// What the fuzz targets share: a scratch directory with drive roots inside
// it, file helpers, and the checks that end an execution as a finding.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fuzz {

namespace fs = std::filesystem;

// A broken property is a crash to libFuzzer: it keeps the input and stops.
[[noreturn]] inline void fail(const char* what, const std::string& detail = {}) {
    fprintf(stderr, "\nFUZZ CHECK FAILED: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    abort();
}

inline void check(bool ok, const char* what, const std::string& detail = {}) {
    if (!ok) fail(what, detail);
}

// A directory of our own for the whole fuzzing process, in memory when the
// machine has /dev/shm so that file calls stay cheap. It goes when the
// process exits (libFuzzer's end of -max_total_time or -runs is an exit), so
// runs do not pile up directories there.
inline fs::path scratchDirectory(const char* name) {
    static fs::path made;
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : fs::temp_directory_path().string();
    std::string tmpl = base + "/kolvex-fuzz-" + name + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) fail("cannot make a scratch directory", tmpl);
    made = fs::path(buf.data());
    atexit([] {
        std::error_code ec;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(made, ec))
            if (!e.is_symlink()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(made, ec);
    });
    return made;
}

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("cannot write a fixture file", path.string());
}

// Empties a directory, making its entries writable first (a fixture may
// have been read-only).
inline void emptyDirectory(const fs::path& dir) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir, ec))
        if (!e.is_symlink()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
}

// The names in dir, recursively, relative to it; links are not followed.
// Two drive roots, c and d, in a scratch directory of their own, and a
// sentinel file beside them that no run may touch.
struct DriveScratch {
    explicit DriveScratch(const char* name)
        : base(scratchDirectory(name)), c(base / "c"), d(base / "d"), sentinel(base / "SENTINEL.TXT") {
        writeFile(sentinel, sentinelBytes);
    }
    fs::path base, c, d, sentinel;
    std::string sentinelBytes = "outside the drive roots\r\n";
};

inline std::set<std::string> entriesOf(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir, ec))
        names.insert(fs::relative(e.path(), dir, ec).string());
    return names;
}

// The ErrorLevels the programs document, with the DOS error codes that the
// virtual DOS file layer gives (2, 3, 4, 5, 6, 0Ch and 0Fh).
inline bool dosErrorCode(uint8_t level) {
    for (uint8_t code : {2, 3, 4, 5, 6, 0x0C, 0x0F})
        if (level == code) return true;
    return false;
}

inline std::string hex(uint32_t v) {
    char buf[16];
    snprintf(buf, sizeof buf, "%Xh", static_cast<unsigned>(v));
    return buf;
}

}  // namespace fuzz
