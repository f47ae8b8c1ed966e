// KOLVEX.EXE: one benchmark state for the one run. State and large blocks
// are .bss, zeroed by the start-up code; the state is built there at entry,
// which costs less of the image than carrying it initialized.
#include "bench/kolvex.h"

// Placement new, as <new> would give it: the library headers do not exist
// for this target.
inline void* operator new(size_t, void* place) noexcept { return place; }

namespace {

bench::KolvexMemory memory;
alignas(bench::Kolvex) unsigned char state[sizeof(bench::Kolvex)];

}  // namespace

extern "C" [[noreturn]] void dosMain() { bench::kolvexMain(*new (state) bench::Kolvex(memory)); }
