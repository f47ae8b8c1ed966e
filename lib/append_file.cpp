// Append-or-create, the one way the programs open their output files.
#include "lib/runtime.h"

namespace lib {

namespace {

bool openFoundNoFile(const pc::DosResult& opened) {
    return opened.failedWith(pc::DosError::FileNotFound) || opened.failedWith(pc::DosError::PathNotFound);
}

}  // namespace

pc::DosResult openForAppend(const char* name) {
    const pc::DosResult opened = pc::dosOpen(name, pc::OpenAccess::ReadWrite);
    if (!opened.carry) {
        // A failed seek leaves the file open for DOS to close (lib/runtime.h).
        const pc::DosResult moved = pc::dosSeek(opened.ax, pc::SeekFrom::End, 0);
        return moved.carry ? moved : opened;
    }
    if (!openFoundNoFile(opened)) return opened;
    // Not there: a new file, whose create gives the reason if it fails.
    return pc::dosCreate(name, pc::FileAttribute::Normal);
}

}  // namespace lib
