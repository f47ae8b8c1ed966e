#include "bench/kolvex.h"

namespace bench {

void runMemoryTests(Kolvex&) {}  // placeholder until this phase is built
void measureInstructionRate(Kolvex&) {}  // placeholder until this phase is built

}  // namespace bench
