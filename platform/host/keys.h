// Keys as DOS function 08h gives them: a character byte, or 00h and the scan
// code for an extended key.
#pragma once

#include <stdint.h>

#include <string>

namespace host {

constexpr uint8_t CtrlC = 0x03;

// The DOS bytes of a key that ncurses reported: `isKeyCode` for its KEY_*
// codes, otherwise `key` is the character (Unicode) typed. Keys DOS has no
// code for give nothing.
std::string dosKeyBytes(bool isKeyCode, int key);

}  // namespace host
