// What the two host programs share around a run: the command tail, the
// signals that end a run, and what the user's terminal gets at the end.
#pragma once

#include <functional>
#include <string>

#include "bench/kolvex.h"
#include "platform/virtual/virtual_pc.h"

namespace host {

// The user's locale, with the C locale's UTF-8 form for the characters when
// the user's has another character set: the glyphs of code page 437 need it.
void useUtf8();

// The command line as DOS hands it to a program: the arguments joined by
// blanks after one leading blank; empty without arguments.
std::string commandTail(int argc, char** argv);

// The text the program left on the screen from the top row through the
// cursor: after a run that put the screen it found back (blank on the host),
// that is what it printed as it ended. UTF-8, one line per row, trailing
// blanks dropped.
std::string textToCursor(vpc::VirtualPc& pc);

// After a tick-timed run in which a transfer line took one tick, the one line
// the host prints on standard error after the termination line of a normal end
// (with its newline): the figure is only the line's numerator over that tick,
// and --precise times it; empty otherwise.
std::string oneTickNotice(const bench::Kolvex& k);

// The line (with its newline) the host Kolvex prints on standard error after
// a run in which keys were characters that code page 437 lacks (`lacking`,
// as HostDevices::notTaken gives them): each named once, none taken. Empty
// when there were none.
std::string notTakenNotice(const std::u32string& lacking);

// Holds SIGINT, SIGTERM, SIGHUP and SIGQUIT for every thread started after it
// and hands them to `onSignal` on a thread of its own. Make it before any
// other thread. onSignal must end the process.
void catchEndSignals(std::function<void(int)> onSignal);

}  // namespace host
