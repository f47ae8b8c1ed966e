// Code page 437 and Unicode: the glyphs the terminal shows for text memory,
// and the way back for keys typed and for screens captured from a terminal.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

namespace codepage {

// The glyph of a text-memory character; NUL shows as a blank, as on a PC.
char32_t cp437ToUnicode(uint8_t ch);

// The code page 437 byte of a glyph, or -1 when code page 437 has none.
int unicodeToCp437(char32_t glyph);

// The bytes of a UTF-8 character by its first byte: 2 to 4, or 0 for a byte
// that starts none (ASCII, a continuation byte, an overlong lead).
size_t utf8Length(uint8_t lead);

// True when `next` may follow `held`, the first bytes of one character
// (RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF).
bool continuesUtf8(std::string_view held, uint8_t next);

// The code point of one whole, well-formed UTF-8 character.
char32_t decodeUtf8(std::string_view bytes);

// One code point as UTF-8.
void appendUtf8(std::string& out, char32_t c);

// Code page 437 bytes as UTF-8 text.
std::string cp437ToUtf8(std::string_view bytes);

// One line of UTF-8 text (as a terminal capture gives it) as exactly
// `columns` code page 437 bytes: padded with blanks, glyphs without a code
// page 437 byte as '?', a double-width glyph as two cells.
std::string utf8ToCp437Row(std::string_view line, int columns);

}  // namespace codepage
