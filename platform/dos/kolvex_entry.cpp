// KOLVEX.EXE: one benchmark state for the one run. The large blocks are
// .bss, zeroed by the start-up code; the state is constant data in the image.
#include "bench/kolvex.h"

namespace {

bench::KolvexMemory memory;
constinit bench::Kolvex kolvex{memory};

}  // namespace

extern "C" [[noreturn]] void dosMain() { bench::kolvexMain(kolvex); }
