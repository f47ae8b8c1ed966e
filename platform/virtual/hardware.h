// The PC's parts that only the virtual PC fills in or consults for itself:
// the BIOS data area fields no program of ours reads, the CRT controller
// port the data area holds, and the CMOS registers a BIOS keeps beside the
// ones the programs read. What the programs read is named in platform/pc.h.
#pragma once

#include <stdint.h>

namespace vpc {

// ---- BIOS data area, offsets from pc::BiosDataSeg ------------------------------

constexpr uint16_t EquipmentOff = 0x0010;        // word, what INT 11h gives
constexpr uint16_t MemorySizeOff = 0x0013;       // word, kB of conventional memory
constexpr uint16_t CursorColumnOff = 0x0050;     // byte, page 0
constexpr uint16_t CursorRowOff = 0x0051;        // byte, page 0
constexpr uint16_t CursorEndLineOff = 0x0060;    // byte, the cursor shape's last scan line
constexpr uint16_t CursorStartLineOff = 0x0061;  // byte, its first
constexpr uint16_t CrtPortOff = 0x0063;          // word, the CRT controller's index port
constexpr uint16_t RowsLessOneOff = 0x0084;      // byte, text rows less one
constexpr uint16_t CharHeightOff = 0x0085;       // word, scan lines per character

// ---- ports -----------------------------------------------------------------------

// The CRT controller's index port on a colour adapter.
constexpr uint16_t ColourCrtPort = 0x03D4;

// ---- CMOS registers ------------------------------------------------------------

// Extended memory as the BIOS reports it, in kB, low then high; POST's own
// figure is pc::CmosExtendedLow and pc::CmosExtendedHigh.
constexpr uint8_t CmosBiosExtendedLow = 0x17;
constexpr uint8_t CmosBiosExtendedHigh = 0x18;

}  // namespace vpc
