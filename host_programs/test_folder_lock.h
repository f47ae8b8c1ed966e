// Runs of the host Kolvex on one test folder take turns. Each run creates,
// writes, reads and deletes the same test file ($KX10B$) there, so two at
// once would fail each other, and one's disk tests would slow the other's
// memory tests. A run holds the folder's lock from before its first test to
// after its last: taken before the program starts, so that the wait lies
// outside every timed interval, and let go once the run waits for its
// closing key (or ends). The lock is a file of its own in that folder,
// .KOLVEX-TEST.LOCK, locked with flock: no DOS name can reach it, and the
// run that holds it removes it as it lets go.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "platform/virtual/virtual_pc.h"

namespace host {

constexpr char TestFolderLockName[] = ".KOLVEX-TEST.LOCK";

// The host folder whose root Kolvex tests for this command tail and
// configuration: the drive named by the first character after the tail's
// blank (capitalised), else the current drive; none when that drive maps
// to no folder that exists (the run then ends before any test).
std::optional<std::filesystem::path> testFolder(const vpc::Config& config, const std::string& tail);

class TestFolderLock {
public:
    // Takes the lock of `folder`, waiting while another run holds it; a run
    // that has to wait says so once on standard error, naming the folder. A
    // folder where the lock's file cannot be made or locked (read-only, a
    // file system without locks) is not locked: the run goes on, and its
    // own file calls say what stands in the way.
    explicit TestFolderLock(const std::filesystem::path& folder);
    ~TestFolderLock() { release(); }
    TestFolderLock(const TestFolderLock&) = delete;
    TestFolderLock& operator=(const TestFolderLock&) = delete;

    // True while the lock is held.
    bool held() const;
    // Removes the lock's file and lets the lock go; from any thread, and
    // more than once (only the first does anything).
    void release();

private:
    mutable std::mutex mutex_;
    std::filesystem::path file_;
    int fd_ = -1;
};

}  // namespace host
