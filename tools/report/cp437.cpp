/*
 * Counts UTF-8 code points by skipping their continuation bytes.
 */
#include "tools/report/cp437.h"

namespace report {

size_t displayWidth(std::string_view utf8) {
    size_t n = 0;
    for (char c : utf8)
        if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace report
