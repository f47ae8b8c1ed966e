#include "platform/host/keys.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "platform/host/cp437.h"

namespace host {
namespace {

std::string extended(uint8_t scan) { return std::string(1, '\0') + static_cast<char>(scan); }

}  // namespace

std::string dosKeyBytes(bool isKeyCode, int key) {
    if (!isKeyCode) {
        if (key == 0x7F || key == 0x08) return "\x08";  // terminals send DEL for Backspace
        if (key >= 0 && key < 0x20) return std::string(1, static_cast<char>(key));
        int code = unicodeToCp437(static_cast<char32_t>(key));
        if (code < 0) return {};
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
    if (key >= KEY_F(1) && key <= KEY_F(10)) return extended(static_cast<uint8_t>(0x3B + key - KEY_F(1)));
    if (key == KEY_F(11)) return extended(0x85);
    if (key == KEY_F(12)) return extended(0x86);
    return {};
}

}  // namespace host
