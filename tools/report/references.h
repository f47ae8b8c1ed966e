// The reference records kolvex-report --references shows beside a user's
// runs: KOLVEX.EXE in DOSBox 0.74-3 at fixed 3000, 10000 and 30000 cycles,
// timed over whole ticks, then the same three with KOLVEX=PRECISE, as
// scripts/make_references.sh made them (tools/report/references/DOSBOX.RPT and
// DOSBOX_PRECISE.RPT), built into the program.
#pragma once

#include <string_view>

namespace report {

constexpr const char* ReferencesName = "reference";
std::string_view referenceRecords();

}  // namespace report
