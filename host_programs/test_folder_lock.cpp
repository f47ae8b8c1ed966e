#include "host_programs/test_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace fs = std::filesystem;

namespace {

void tellWaiting(const fs::path& folder) {
    const std::string line = "kolvex: another kolvex runs on the test folder " + folder.string() +
                             ": this run waits until that one has finished its tests\n";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
}

// True when fd is the file that `name` names now: a run that let the lock
// go removed the file it had locked, and one that waited for that file
// must lock the one under the name instead.
bool isNamed(int fd, const fs::path& name) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::lstat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// Waits for an exclusive flock of fd, saying so unless `told` (which it
// then sets); false when the file system has none.
bool lockExclusively(int fd, const fs::path& folder, bool& told) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) return false;
    if (!told) tellWaiting(folder);
    told = true;
    for (;;) {
        if (::flock(fd, LOCK_EX) == 0) return true;
        if (errno != EINTR) return false;
    }
}

}  // namespace

std::optional<fs::path> testFolder(const vpc::Config& config, const std::string& tail) {
    char drive = static_cast<char>('A' + config.currentDrive);
    // As the survey takes it: the byte capitalised by clearing bit 5.
    if (tail.size() >= 2) drive = static_cast<char>(static_cast<uint8_t>(tail[1]) & 0xDF);
    auto mapped = config.drives.find(drive);
    if (drive < 'A' || drive > 'Z' || mapped == config.drives.end()) return std::nullopt;
    std::error_code ec;
    fs::path folder = fs::canonical(mapped->second, ec);
    if (ec || !fs::is_directory(folder, ec)) return std::nullopt;
    return folder;
}

TestFolderLock::TestFolderLock(const fs::path& folder) {
    const fs::path name = folder / TestFolderLockName;
    bool told = false;  // once a run, whatever the retries
    for (;;) {
        // Read-only, so that a lock file another user made can be locked too.
        const int fd = ::open(name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !lockExclusively(fd, folder, told)) {
            ::close(fd);
            return;
        }
        if (isNamed(fd, name)) {
            std::lock_guard lock(mutex_);
            fd_ = fd;
            file_ = name;
            return;
        }
        ::close(fd);
    }
}

bool TestFolderLock::held() const {
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

void TestFolderLock::release() {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return;
    // Removed while locked, so that no run locks this file after it.
    if (isNamed(fd_, file_)) ::unlink(file_.c_str());
    ::close(fd_);
    fd_ = -1;
}

}  // namespace host
