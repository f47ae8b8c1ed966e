// Code page 437, the PC's text-mode character set, as Unicode. The screen
// shows every byte as a glyph (00h blank, 01h-1Fh the small pictures), so the
// report's texts are turned into those glyphs, never into control codes.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

namespace report {

// The Unicode code point of the glyph the PC shows for byte b.
char32_t cp437ToUnicode(uint8_t b);

// The bytes as UTF-8, one glyph per byte.
std::string cp437ToUtf8(std::string_view bytes);

// One code point as UTF-8.
void appendUtf8(std::string& out, char32_t cp);

// Display width of UTF-8 text in terminal cells: one per code point (every
// glyph of the code page is one cell wide).
size_t displayWidth(std::string_view utf8);

}  // namespace report
