// Kolsnap on the virtual PC.
#include "platform/virtual/programs.h"

namespace vpc {

KolsnapRun runKolsnap(VirtualPc& pc, std::string_view tail) {
    KolsnapRun run;
    run.state = std::make_unique<snap::Kolsnap>();
    snap::Kolsnap& s = *run.state;
    run.result = vpc::run(pc, tail, [&s] { snap::kolsnapMain(s); }, "KOLSNAP.EXE");
    return run;
}

}  // namespace vpc
