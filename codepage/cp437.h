// Code page 437 and Unicode: the glyphs the terminal shows for text memory,
// and the way back for keys typed and for screens captured from a terminal.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

namespace codepage {

// The glyph of a text-memory character; NUL shows as a blank, as on a PC.
char32_t cp437ToUnicode(uint8_t ch);

// The code page 437 byte of a glyph, or -1 when code page 437 has none.
int unicodeToCp437(char32_t glyph);

// One code point as UTF-8.
void appendUtf8(std::string& out, char32_t c);

// Code page 437 bytes as UTF-8 text.
std::string cp437ToUtf8(std::string_view bytes);

// One line of UTF-8 text (as a terminal capture gives it) as exactly
// `columns` code page 437 bytes: padded with blanks, glyphs without a code
// page 437 byte as '?', a double-width glyph as two cells.
std::string utf8ToCp437Row(std::string_view line, int columns);

}  // namespace codepage
