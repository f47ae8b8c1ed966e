// The real-DOS machines of the tests, as virtual PC configurations: QEMU's
// PC (qemu-system-i386 -m 16, SeaBIOS, one floppy drive) under FreeDOS or
// MS-DOS 4.00, so that a run there and on its twin can be compared byte for
// byte. Each profile holds what that machine shows a program and what its
// DOS does where the two DOSes differ (tests/dos/conformance/).
#pragma once

#include <optional>
#include <string_view>

#include "platform/virtual/virtual_pc.h"

namespace vpc {

enum class RealDos {
    FreeDos,  // kernel build 2040, which reports DOS 7.10
    MsDos4,   // 4.00, its table telling KOLVEX.EXE 6.22
};

// "freedos" or "msdos4"; nothing for any other name.
std::optional<RealDos> realDosNamed(std::string_view name);

// The machine under that DOS, its clock started at clock
// ("YYYY-MM-DDTHH:MM:SS", as QEMU's -rtc base takes it); false, and config
// as it was, when clock is no such time. Drives, keys and the rest of the
// Config stay the caller's.
bool configureRealDos(RealDos dos, std::string_view clock, Config& config);

}  // namespace vpc
