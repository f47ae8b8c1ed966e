#include "bench/kolvex.h"

namespace bench {

void drawPanel(Kolvex&) {}  // placeholder until this phase is built
void finishPanel(Kolvex&) {}  // placeholder until this phase is built

}  // namespace bench
