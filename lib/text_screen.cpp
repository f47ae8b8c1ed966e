// Direct stores into the colour text memory: characters and attributes,
// never the hardware cursor. A run of cells goes on from column 79 to
// column 0 of the next row, as the memory is linear.
#include "lib/runtime.h"

namespace lib {

uint16_t cellOffset(CellPos pos) {
    return static_cast<uint16_t>((pos.row * ScreenColumns + pos.col) * 2);
}

void writeStringAttr(uint16_t offset, const char* text, uint8_t attribute) {
    for (const char* p = text; *p != 0; ++p) {
        pc::poke8(TextMemory, offset, static_cast<uint8_t>(*p));
        pc::poke8(TextMemory, static_cast<uint16_t>(offset + 1), attribute);
        offset = static_cast<uint16_t>(offset + 2);
    }
}

// Fields store characters only, so they take the colours beneath them; the
// highlight brightens those colours. A record whose count is 0 (length 00h
// or 80h) draws nothing, highlight or not.
void drawFieldTable(Runtime& rt, const FieldRecord* table, const void* textBase, uint8_t extraLines) {
    pushFrame(rt, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(table)));
    const char* base = static_cast<const char*>(textBase);
    for (const FieldRecord* rec = table; rec->row != FieldTableEnd; ++rec) {
        // The bottom rows follow the bottom of a 43- or 50-row screen.
        const uint8_t row = rec->row >= FirstShiftedRow
                                ? static_cast<uint8_t>(rec->row + extraLines)
                                : rec->row;
        uint16_t offset = cellOffset(CellPos{row, rec->column});
        const uint8_t count = rec->length & 0x7F;
        const bool highlight = (rec->length & FieldHighlight) != 0;
        const char* text = base + rec->text;
        for (uint8_t i = 0; i < count && text[i] != 0; ++i) {
            pc::poke8(TextMemory, offset, static_cast<uint8_t>(text[i]));
            if (highlight) {
                const uint16_t attrAt = static_cast<uint16_t>(offset + 1);
                pc::poke8(TextMemory, attrAt, static_cast<uint8_t>(pc::peek8(TextMemory, attrAt) | 0x08));
            }
            offset = static_cast<uint16_t>(offset + 2);
        }
    }
    popFrame(rt);
}

}  // namespace lib
