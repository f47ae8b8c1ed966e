// Appends that another program at once, or an end signal, must not cut in
// two. Two programs append to one file by DOS's open and seek to its end,
// then write: on the host that position is stale as soon as another process
// writes there too. So an open for writing locks the folder of its name on
// the host (flock: another process's open for writing there waits) before
// it looks for the file, and its handle holds the lock through its close.
// When the open finds no file, the lock waits for the create of that name
// that follows, which takes it over; any other call lets it go. A short
// write lets it go too, and so does any call on the handle that fails, or
// that create failing: nothing of that record follows, though the file may
// stay open until the program ends.
//
// While any such lock lasts, and while it creates or deletes a file, the
// program's thread holds Impl::fileHold, which VirtualPc::stopFileCalls
// waits for; after it none of them starts. Not for use outside
// platform/virtual.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "platform/virtual/machine.h"

namespace vpc {

// Gives one hold of folder's lock and of fileHold back.
void releaseFolder(VirtualPc::Impl& m, const std::filesystem::path& folder);

// One hold of a folder's lock and of fileHold, given back when it goes out
// of scope unless kept (by a handle, by a pending create).
class FolderHold {
public:
    FolderHold(VirtualPc::Impl& m, std::filesystem::path folder) : m_(m), folder_(std::move(folder)) {}
    ~FolderHold() {
        if (!folder_.empty()) releaseFolder(m_, folder_);
    }
    FolderHold(const FolderHold&) = delete;
    FolderHold& operator=(const FolderHold&) = delete;
    // The folder, now held by whoever keeps it.
    std::filesystem::path keep() { return std::exchange(folder_, {}); }

private:
    VirtualPc::Impl& m_;
    std::filesystem::path folder_;
};

// A hold of folder's lock and of fileHold, taken on the program's thread:
// the host lock is waited for first, fileHold after it, so that a signal
// is not held while another process appends.
FolderHold holdFolder(VirtualPc::Impl& m, const std::filesystem::path& folder);

// The lock a handle holds, given back with the file still open.
void releaseHandleLock(VirtualPc::Impl& m, OpenFile& file);

// After a file call that failed (carry set): a handle call's handle lets
// its lock go, and a failed create the pending lock it was made under. The
// open that found no file keeps its lock for the create that may follow.
void releaseAfterFailure(VirtualPc::Impl& m, const FileCall& call);

// Before a file call of `function` on `dosPath` (empty for a handle call):
// a pending create's lock goes unless this is that create.
void settlePendingCreate(VirtualPc::Impl& m, uint8_t function, const std::string& dosPath);
// For the create of dosPath: the pending lock it takes over (an empty hold
// when none waits for it).
FolderHold takePendingCreate(VirtualPc::Impl& m, const std::string& dosPath);

// With fileHold held, before a create, a delete or an append starts: once
// stopFileCalls has been, the program's thread waits here for the
// process's end.
void checkFileCallsGoOn(VirtualPc::Impl& m);

// Every lock and hold given back: the program's files are closed.
void releaseAllFolders(VirtualPc::Impl& m);

}  // namespace vpc
