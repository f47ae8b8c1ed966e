/*
 * Turns key input into DOS key bytes along two paths. terminalKeyBytes reduces a raw byte sequence
 * to an ncurses key code or a code point and hands it to dosKeyBytes, so both share one table of
 * scan codes. PipedKeys goes to code page 437 by itself and carries state from byte to byte; after
 * the last take, end must be called or the bytes of an unfinished character are lost.
 */
#include "platform/host/keys.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "codepage/cp437.h"

#include <utility>

namespace host {
namespace {

// The count constructor is needed: a "\0" literal would convert to an empty string and lose the
// 00h. Up, for example, gives the two bytes 00h 48h.
std::string extended(uint8_t scan) { return std::string(1, '\0') + static_cast<char>(scan); }

}  // namespace

std::string dosKeyBytes(bool isKeyCode, int key, char32_t* notTaken) {
    if (!isKeyCode) {
        if (key == 0x7F || key == 0x08) return "\x08";  // terminals send DEL for Backspace
        // Control characters leave before the code page lookup, so Ctrl-C stays 03h whatever that
        // table holds for it.
        if (key >= 0 && key < 0x20) return std::string(1, static_cast<char>(key));
        int code = codepage::unicodeToCp437(static_cast<char32_t>(key));
        if (code < 0) {
            // *notTaken is written in this case alone, so a caller has to clear it first to tell
            // the outcomes apart. Negative values are no characters and are not reported.
            if (notTaken && key > 0) *notTaken = static_cast<char32_t>(key);
            return {};
        }
        return std::string(1, static_cast<char>(code));
    }
    switch (key) {
        case KEY_BACKSPACE: return "\x08";
        case KEY_ENTER: return "\x0D";
        case KEY_BTAB: return extended(0x0F);
        case KEY_UP: return extended(0x48);
        case KEY_DOWN: return extended(0x50);
        case KEY_LEFT: return extended(0x4B);
        case KEY_RIGHT: return extended(0x4D);
        case KEY_HOME:
        case KEY_FIND:  // Home on terminals that send the VT220 Find key
        case KEY_A1: return extended(0x47);
        case KEY_END:
        case KEY_SELECT:  // End on terminals that send the VT220 Select key
        case KEY_C1: return extended(0x4F);
        case KEY_PPAGE:
        case KEY_A3: return extended(0x49);
        case KEY_NPAGE:
        case KEY_C3: return extended(0x51);
        case KEY_IC: return extended(0x52);
        case KEY_DC: return extended(0x53);
        case KEY_B2: return extended(0x4C);
        default: break;
    }
    // F1 to F10 have consecutive scan codes: F10 is 3Bh + 9 = 44h. F11 and F12 do not continue
    // that run, hence their own lines.
    if (key >= KEY_F(1) && key <= KEY_F(10)) return extended(static_cast<uint8_t>(0x3B + key - KEY_F(1)));
    if (key == KEY_F(11)) return extended(0x85);
    if (key == KEY_F(12)) return extended(0x86);
    return {};
}

std::string terminalKeyBytes(const std::string& bytes, char32_t* notTaken) {
    if (bytes.empty()) return {};
    auto first = static_cast<uint8_t>(bytes[0]);
    // A lone ESC fails the size test, goes on to the ASCII case below and comes out as 1Bh.
    if (first == 0x1B && bytes.size() > 1) {
        // The key codes ncurses would give for the same sequences.
        struct Sequence {
            const char* text;
            int key;
        };
        static constexpr Sequence Sequences[] = {
            {"[A", KEY_UP},     {"[B", KEY_DOWN},    {"[C", KEY_RIGHT},  {"[D", KEY_LEFT},
            {"OA", KEY_UP},     {"OB", KEY_DOWN},    {"OC", KEY_RIGHT},  {"OD", KEY_LEFT},
            {"[H", KEY_HOME},   {"[F", KEY_END},     {"OH", KEY_HOME},   {"OF", KEY_END},
            {"[1~", KEY_HOME},  {"[7~", KEY_HOME},   {"[4~", KEY_END},   {"[8~", KEY_END},
            {"[2~", KEY_IC},    {"[3~", KEY_DC},     {"[5~", KEY_PPAGE}, {"[6~", KEY_NPAGE},
            {"[Z", KEY_BTAB},   {"[E", KEY_B2},      {"OE", KEY_B2},     {"OM", KEY_ENTER},
            {"OP", KEY_F(1)},   {"OQ", KEY_F(2)},    {"OR", KEY_F(3)},   {"OS", KEY_F(4)},
            {"[11~", KEY_F(1)}, {"[12~", KEY_F(2)},  {"[13~", KEY_F(3)}, {"[14~", KEY_F(4)},
            {"[15~", KEY_F(5)}, {"[17~", KEY_F(6)},  {"[18~", KEY_F(7)}, {"[19~", KEY_F(8)},
            {"[20~", KEY_F(9)}, {"[21~", KEY_F(10)}, {"[23~", KEY_F(11)}, {"[24~", KEY_F(12)},
        };
        std::string rest = bytes.substr(1);
        // The whole remainder must match, so "[1~" and "[11~" cannot be confused and the table's
        // order does not matter. An unknown sequence gives no key rather than its separate bytes.
        for (const Sequence& seq : Sequences)
            if (rest == seq.text) return dosKeyBytes(true, seq.key);
        return {};
    }
    if (first < 0x80) return dosKeyBytes(false, first);
    // One UTF-8 character.
    if (codepage::utf8Length(first) != bytes.size()) return {};
    // Each byte is checked against the prefix before it, so decodeUtf8 gets only complete, checked
    // sequences.
    for (size_t i = 1; i < bytes.size(); ++i)
        if (!codepage::continuesUtf8(bytes.substr(0, i), static_cast<uint8_t>(bytes[i]))) return {};
    return dosKeyBytes(false, static_cast<int>(codepage::decodeUtf8(bytes)), notTaken);
}

std::string PipedKeys::take(uint8_t byte, std::u32string& notTaken) {
    // Tested before anything else, so a scan code is not mistaken for the start of a character.
    // held_ is empty whenever this flag is set.
    if (scanCodeNext_) {
        scanCodeNext_ = false;
        return std::string(1, static_cast<char>(byte));
    }
    std::string keys;
    if (!held_.empty()) {
        if (codepage::continuesUtf8(held_, byte)) {
            held_ += static_cast<char>(byte);
            // For é, C3h is held and gives nothing; A9h completes it and the single byte 82h comes
            // out.
            if (held_.size() < codepage::utf8Length(static_cast<uint8_t>(held_[0]))) return {};
            const char32_t c = codepage::decodeUtf8(held_);
            held_.clear();
            const int code = codepage::unicodeToCp437(c);
            if (code < 0) {
                notTaken += c;
                return {};
            }
            return std::string(1, static_cast<char>(code));
        }
        // No character after all: its bytes are keys as they came, and
        // this byte starts afresh.
        keys = std::exchange(held_, {});
    }
    if (codepage::utf8Length(byte)) {
        // keys may be non-empty here: a new lead byte that interrupts a character releases the old
        // bytes and is itself held.
        held_ = std::string(1, static_cast<char>(byte));
        return keys;
    }
    // One call can return several keys: E2h 82h followed by 41h returns all three bytes, since 41h
    // does not continue the character.
    scanCodeNext_ = byte == 0x00;
    return keys + static_cast<char>(byte);
}

// Empties held_ as well, so a second call returns nothing.
std::string PipedKeys::end() { return std::exchange(held_, {}); }

}  // namespace host
