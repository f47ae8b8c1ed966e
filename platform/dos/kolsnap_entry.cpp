// KOLSNAP.EXE: one capture state for the one run, built at entry in .bss
// (zeroed by the start-up code) rather than carried initialized in the image.
#include "snap/kolsnap.h"

// Placement new, as <new> would give it: the library headers do not exist
// for this target.
inline void* operator new(size_t, void* place) noexcept { return place; }

namespace {

alignas(snap::Kolsnap) unsigned char state[sizeof(snap::Kolsnap)];

}  // namespace

extern "C" [[noreturn]] void dosMain() { snap::kolsnapMain(*new (state) snap::Kolsnap); }
