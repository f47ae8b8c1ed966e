// Runners: Kolvex or Kolsnap on a VirtualPc, each run with fresh program
// state, as the tests and the host programs start them. The one part of
// platform/virtual that includes the core: it makes the programs' state.
#pragma once

#include <memory>
#include <string_view>

#include "bench/kolvex.h"
#include "platform/virtual/virtual_pc.h"
#include "snap/kolsnap.h"

namespace vpc {

// The state is handed back so that a test can look at it after the run.
struct KolvexRun {
    RunResult result;
    std::unique_ptr<bench::KolvexMemory> memory;
    std::unique_ptr<bench::Kolvex> state;
};
KolvexRun runKolvex(VirtualPc& pc, std::string_view tail);
// The same in two steps, for a host that reaches the state from another
// thread while the program runs: a fresh state, then the run on it (its
// result into run.result).
KolvexRun newKolvexRun();
void runKolvex(VirtualPc& pc, std::string_view tail, KolvexRun& run);

struct KolsnapRun {
    RunResult result;
    std::unique_ptr<snap::Kolsnap> state;
};
KolsnapRun runKolsnap(VirtualPc& pc, std::string_view tail);

}  // namespace vpc
