// Append-or-create, the one way the programs open their output files.
#include "lib/runtime.h"

namespace lib {

namespace {

bool openFoundNoFile(const pc::DosResult& opened) {
    return opened.failedWith(pc::DosError::FileNotFound) || opened.failedWith(pc::DosError::PathNotFound);
}

}  // namespace

uint16_t openForAppend(Runtime& rt, const char* name) {
    const pc::DosResult opened = pc::dosOpen(name, pc::OpenAccess::ReadWrite);
    if (!opened.carry) {
        checkDos(rt, pc::dosSeek(opened.ax, pc::SeekFrom::End, 0));
        return opened.ax;
    }
    if (!openFoundNoFile(opened)) exitProgram(rt, opened.errorCode());
    // Not there: a new file, whose create gives the reason if it fails.
    const pc::DosResult created = pc::dosCreate(name, pc::FileAttribute::Normal);
    checkDos(rt, created);
    return created.ax;
}

}  // namespace lib
