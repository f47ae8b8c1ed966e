// Kolsnap, the screen capture utility: its program-wide state and its run.
#pragma once

#include <stdint.h>

#include "lib/runtime.h"
#include "platform/pc.h"

namespace snap {

struct Kolsnap {
    lib::Runtime rt;
    uint8_t ErrorLevel = 0;
    const char* CurrentFileName = nullptr;  // none until the open
    char OutputName[64] = {};
    uint8_t OutputLength = 0;
    uint16_t FileHandle = 0;
};

// The whole run, ending with the exit level; never returns.
[[noreturn]] void kolsnapMain(Kolsnap& s);

}  // namespace snap
