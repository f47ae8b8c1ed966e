#include "bench/kolvex.h"

namespace bench {

void editTitle(Kolvex&) {}  // placeholder until this phase is built
void moveToTitleEnd(Kolvex&) {}  // placeholder until this phase is built

}  // namespace bench
