// The reference records kolvex-report --references shows beside a user's
// runs, as scripts/make_references.sh made them, built into the program:
// KOLVEX.EXE in DOSBox 0.74-3 at fixed 3000, 10000 and 30000 cycles, timed
// over whole ticks (tools/report/references/DOSBOX.RPT), then the same three
// with KOLVEX=PRECISE (DOSBOX_PRECISE.RPT), then on FreeDOS under QEMU at
// icount shift 7, 5 and 3, exactly 7.8125, 31.25 and 125 million instructions
// a second, a default and a precise run each (QEMU.RPT), then on FreeDOS
// under Bochs at the same three rates (ips 7812500, 31250000 and 125000000),
// a default and a precise run each (BOCHS.RPT). Each record's title names
// its machine and setting.
#pragma once

#include <string_view>

namespace report {

constexpr const char* ReferencesName = "reference";
// The bytes of the files, one after the other: a report file.
std::string_view referenceRecords();

}  // namespace report
