// KOLSNAP.EXE: one capture state for the one run.
#include "snap/kolsnap.h"

namespace {

constinit snap::Kolsnap kolsnap;

}  // namespace

extern "C" [[noreturn]] void dosMain() { snap::kolsnapMain(kolsnap); }
