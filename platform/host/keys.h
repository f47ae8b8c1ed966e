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
// codes, otherwise `key` is the character (Unicode) typed, which gives its
// code page 437 byte. Keys DOS has no code for give nothing; so does a
// character that code page 437 lacks, which is then put in *notTaken when
// that is given.
std::string dosKeyBytes(bool isKeyCode, int key, char32_t* notTaken = nullptr);

// The DOS bytes of one key as a terminal sends it with nothing translating
// it: a byte, a UTF-8 character, or an escape sequence (ESC [ or ESC O and
// the rest) as xterm-like terminals send for the arrows, Home, End, Insert,
// Delete, Page Up and Down, Shift-Tab and F1 to F12. Keys DOS has no code
// for give nothing, and a character as dosKeyBytes says.
std::string terminalKeyBytes(const std::string& bytes, char32_t* notTaken = nullptr);

// Keys from standard input when it is no terminal, fed one byte at a time:
// each byte is a key, as DOS reads redirected input, except that a UTF-8
// character (as a terminal, an editor or printf writes it) becomes its code
// page 437 byte, or no key when code page 437 lacks it. Bytes that are no
// valid UTF-8 (a key file written for DOS, with 82h for é) stay as they
// are, and so does the byte after a 00h (an extended key's scan code).
class PipedKeys {
public:
    // The keys that one more byte decides: none while a character is
    // still coming, else its byte or the bytes held for it as they came.
    // A character code page 437 lacks goes on the end of notTaken.
    std::string take(uint8_t byte, std::u32string& notTaken);
    // At the end of the input: the bytes of a character that never came
    // whole, as they are.
    std::string end();

private:
    std::string held_;  // a UTF-8 character's bytes so far
    bool scanCodeNext_ = false;
};

}  // namespace host
