#include "bench/kolvex.h"

namespace bench {

void runDiskTests(Kolvex&) {}  // placeholder until this phase is built

}  // namespace bench
