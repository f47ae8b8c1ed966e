#include "bench/kolvex.h"

namespace bench {

void appendReport(Kolvex&) {}  // placeholder until this phase is built

}  // namespace bench
