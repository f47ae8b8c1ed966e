// Code page 437, the PC's text-mode character set, as Unicode. The screen
// shows every byte as a glyph (00h blank, 01h-1Fh the small pictures), so the
// report's texts are turned into those glyphs, never into control codes.
#pragma once

#include <stddef.h>

#include <string_view>

#include "codepage/cp437.h"

namespace report {

using codepage::appendUtf8;
using codepage::cp437ToUnicode;
using codepage::cp437ToUtf8;

// Display width of UTF-8 text in terminal cells: one per code point (every
// glyph of the code page is one cell wide).
size_t displayWidth(std::string_view utf8);

}  // namespace report
