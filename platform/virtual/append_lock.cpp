#include "platform/virtual/append_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

namespace vpc {

FolderHold holdFolder(VirtualPc::Impl& m, const std::filesystem::path& folder) {
    VirtualPc::Impl::FolderLock& lock = m.folderLocks[folder];
    if (lock.holds++ == 0) {
        // A host that cannot lock the folder (a network file system) leaves
        // the append as DOS has it, unlocked.
        lock.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (lock.fd >= 0 && ::flock(lock.fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    m.fileHold.lock();
    checkFileCallsGoOn(m);
    return FolderHold(m, folder);
}

void releaseFolder(VirtualPc::Impl& m, const std::filesystem::path& folder) {
    auto it = m.folderLocks.find(folder);
    if (it == m.folderLocks.end()) return;
    if (--it->second.holds == 0) {
        if (it->second.fd >= 0) ::close(it->second.fd);  // the lock goes with it
        m.folderLocks.erase(it);
    }
    m.fileHold.unlock();
}

void releaseHandleLock(VirtualPc::Impl& m, OpenFile& file) {
    if (!file.lockedFolder.empty()) releaseFolder(m, std::exchange(file.lockedFolder, {}));
}

void releaseAfterFailure(VirtualPc::Impl& m, const FileCall& call) {
    switch (call.function) {
    case 0x3C:
        settlePendingCreate(m, 0, {});
        return;
    case 0x3D:  // an open that found no file has just made the pending create
    case 0x41:  // a delete settled any pending create as it began
        return;
    default:
        if (auto it = m.files.find(call.handle); it != m.files.end()) releaseHandleLock(m, it->second);
    }
}

void settlePendingCreate(VirtualPc::Impl& m, uint8_t function, const std::string& dosPath) {
    if (!m.pendingCreate || (function == 0x3C && dosPath == m.pendingCreate->dosPath)) return;
    std::filesystem::path folder = m.pendingCreate->folder;
    m.pendingCreate.reset();
    releaseFolder(m, folder);
}

FolderHold takePendingCreate(VirtualPc::Impl& m, const std::string& dosPath) {
    if (!m.pendingCreate || m.pendingCreate->dosPath != dosPath) return FolderHold(m, {});
    std::filesystem::path folder = std::move(m.pendingCreate->folder);
    m.pendingCreate.reset();
    return FolderHold(m, std::move(folder));
}

void checkFileCallsGoOn(VirtualPc::Impl& m) {
    while (m.fileCallsStopped) std::this_thread::sleep_for(std::chrono::hours(1));
}

void releaseAllFolders(VirtualPc::Impl& m) {
    settlePendingCreate(m, 0, {});
    for (auto& [handle, file] : m.files) releaseHandleLock(m, file);
}

}  // namespace vpc
