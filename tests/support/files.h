// Files for tests: a directory of a test's own (a virtual PC's drive, a
// pane's current directory), and a file's bytes read or written whole.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testsupport {

// Made empty under the temporary directory, its name unique to the object
// (mkdtemp), so that tests running at once never share one. It goes with the
// object whatever the test left in it, read-only files and folders
// included, and however the test ended (a failed ASSERT returns early).
// Symbolic links in it are removed, never followed.
class ScratchDir {
public:
    // A new directory named name-XXXXXX; throws when none can be made.
    explicit ScratchDir(const std::string& name) {
        std::string tmpl = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a scratch directory " + tmpl);
        path_ = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        openUp();
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

    // Removes everything in it; the directory itself stays, as made.
    void clear() const {
        std::error_code ec;
        openUp();
        for (const auto& entry : std::filesystem::directory_iterator(path_, ec))
            std::filesystem::remove_all(entry.path(), ec);
    }

private:
    // Gives the owner every right on the directory and all below it, so that
    // nothing a test made read-only stands in the way of removing it.
    void openUp() const {
        using std::filesystem::perms;
        using std::filesystem::perm_options;
        std::error_code ec;
        std::filesystem::permissions(path_, perms::owner_all, perm_options::add, ec);
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_symlink(ec)) std::filesystem::permissions(it->path(), perms::owner_all, perm_options::add, ec);
        }
    }

    std::filesystem::path path_;
};

// The file's bytes, or none when it cannot be opened.
inline std::optional<std::string> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file's bytes; empty when it cannot be opened.
inline std::string readBytes(const std::filesystem::path& path) { return fileBytes(path).value_or(std::string()); }

// Writes bytes as the whole file, made or replaced; throws when it cannot,
// so that a test never runs on a fixture it did not get.
inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace testsupport
