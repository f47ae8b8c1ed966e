// Keys as DOS function 08h gives them: a character byte, or 00h and the scan
// code for an extended key.
#pragma once

#include <stdint.h>

#include <string>

namespace host {

constexpr uint8_t CtrlC = 0x03;
// Esc alone, told from the start of a key's escape sequence.
constexpr int EscapeDelayMs = 50;

// The DOS bytes of a key that ncurses reported: `isKeyCode` for its KEY_*
// codes, otherwise `key` is the character (Unicode) typed. Keys DOS has no
// code for give nothing.
std::string dosKeyBytes(bool isKeyCode, int key);

// The DOS bytes of one key as a terminal sends it with nothing translating
// it: a byte, a UTF-8 character, or an escape sequence (ESC [ or ESC O and
// the rest) as xterm-like terminals send for the arrows, Home, End, Insert,
// Delete, Page Up and Down, Shift-Tab and F1 to F12. Keys DOS has no code
// for give nothing.
std::string terminalKeyBytes(const std::string& bytes);

}  // namespace host
