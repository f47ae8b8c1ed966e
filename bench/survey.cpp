#include "bench/kolvex.h"

namespace bench {

void surveySystem(Kolvex&) {}  // placeholder until this phase is built

}  // namespace bench
