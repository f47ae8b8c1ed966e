// The one interface Kolvex and Kolsnap use to reach the machine: DOS (INT 21h),
// the BIOS (INT 10h, 11h, 15h), the BIOS data area, text and video memory,
// ports and the measured block moves. Each executable links exactly one
// binding: platform/virtual (tests and host programs) or platform/dos.
//
// Pointers passed here point into the program's own data (DS on DOS).
// Memory outside the program is reached only by segment and offset.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace pc {

// A screen position, row then column, counted from 0.
struct CellPos {
    uint8_t row;
    uint8_t col;
};

// A real-mode address.
struct FarPtr {
    uint16_t seg;
    uint16_t off;
};

// DOS's vocabulary, named once for the core, both bindings and the tests.
// Each set is an enumeration of the register value DOS takes or gives, so a
// name converts to that value wherever a call passes it.

// AX after a call that returned with carry set.
namespace DosError {
enum Code : uint8_t {
    InvalidFunction = 1,
    FileNotFound = 2,
    PathNotFound = 3,  // also an unknown drive in a path, for the handle calls
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidHandle = 6,
    InsufficientMemory = 8,
    InvalidMemoryBlock = 9,
    InvalidAccessCode = 12,
    InvalidDrive = 15,
};
}  // namespace DosError

// AL of function 3Dh; the sharing bits above bit 2 are left 0.
namespace OpenAccess {
enum Mode : uint8_t { ReadOnly = 0, WriteOnly = 1, ReadWrite = 2 };
}  // namespace OpenAccess

// AL of function 42h: where CX:DX counts from.
namespace SeekFrom {
enum Method : uint8_t { Start = 0, Current = 1, End = 2 };
}  // namespace SeekFrom

// CX of function 3Ch.
namespace FileAttribute {
enum Bits : uint16_t {
    Normal = 0x00,
    ReadOnly = 0x01,
    Hidden = 0x02,
    System = 0x04,
    VolumeLabel = 0x08,
    Directory = 0x10,
    Archive = 0x20,
};
}  // namespace FileAttribute

// Outcome of a DOS call that can fail: carry set means failure and AX then
// holds DOS's error code, whose low byte becomes the ErrorLevel.
struct DosResult {
    bool carry;
    uint16_t ax;
    uint8_t errorCode() const { return static_cast<uint8_t>(ax); }
    bool failedWith(DosError::Code code) const { return carry && errorCode() == code; }
};

struct DosVersion {
    uint8_t major;  // AL
    uint8_t minor;  // AH
};

struct DosDate {
    uint16_t year;    // CX, 1980-2099
    uint8_t month;    // DH, 1-12
    uint8_t day;      // DL, 1-31
    uint8_t weekday;  // AL, 0 = Sunday
};

struct DosTime {
    uint8_t hour;        // CH
    uint8_t minute;      // CL
    uint8_t second;      // DH
    uint8_t hundredths;  // DL
};

// Handle 0: standard input, the console unless a program was started with
// it redirected from a file (KOLVEX < KEYS.TXT).
constexpr uint16_t StandardInput = 0;

// The device information word of function 4400h (DX): bit 7 set for a
// character device (the console), clear for a file, whose drive (0 = A) is
// then in bits 0 to 5.
constexpr uint16_t DeviceInfoIsDevice = 0x0080;

// AL of function 4406h: the handle can give a byte now (a key waits at the
// console; a file's position is before its end), or not.
constexpr uint8_t InputReady = 0xFF;
constexpr uint8_t InputNotReady = 0x00;

// ---- DOS, INT 21h ---------------------------------------------------------

void dosPutChar(uint8_t ch);                       // 02h, DL = character
uint8_t dosReadKey();                              // 08h, no echo; 00h = extended key follows
// 08h for a key that only ends a wait: the key is read and dropped. Where
// the keys can run out (redirected input on the virtual PC), their end ends
// the wait as a key does and the program goes on; dosReadKey ends the run.
void dosWaitForKey();
void dosPrint(const char* text);                   // 09h, text ends in '$'
uint8_t dosCurrentDrive();                         // 19h, 0 = A
DosDate dosGetDate();                              // 2Ah
DosTime dosGetTime();                              // 2Ch
void dosSetVerify(uint8_t on);                     // 2Eh, AL
FarPtr dosGetDta();                                // 2Fh, ES:BX; at start the command tail
DosVersion dosGetVersion();                        // 30h
DosResult dosCreate(const char* path, uint16_t attributes);              // 3Ch, CX
DosResult dosOpen(const char* path, uint8_t access);                     // 3Dh, AL
DosResult dosClose(uint16_t handle);                                     // 3Eh
DosResult dosRead(uint16_t handle, void* buffer, uint16_t count);        // 3Fh, AX = bytes read
DosResult dosWrite(uint16_t handle, const void* data, uint16_t count);   // 40h, AX = bytes written
DosResult dosDelete(const char* path);                                   // 41h
DosResult dosSeek(uint16_t handle, uint8_t method, uint32_t offset);     // 42h, AL, CX:DX
// 4400h, BX: with carry clear AX holds the device information word (DX).
DosResult dosDeviceInfo(uint16_t handle);
// 4406h, BX: with carry clear the low byte of AX is the status (AL), InputReady
// or InputNotReady.
DosResult dosInputStatus(uint16_t handle);
DosResult dosResizeMemory(uint16_t segment, uint16_t paragraphs);        // 4Ah, ES, BX
[[noreturn]] void dosExit(uint8_t level);                                // 4Ch, AL
uint16_t dosGetPsp();                                                    // 62h, BX
// The segment of the program's environment block, the word at PSP offset
// 2Ch: "NAME=value" strings, each ending in NUL, then an empty string.
uint16_t dosEnvironmentSegment();

// Paragraphs the program's memory block must keep from its PSP: its image,
// data and stack plus one paragraph, and the segment of CopyTarget after it.
uint16_t programParagraphs();

// ---- BIOS ------------------------------------------------------------------

void biosSetMode(uint8_t al);                               // INT 10h 00h
void biosSetCursorShape(uint8_t start, uint8_t end);        // INT 10h 01h, CH, CL
void biosSetCursor(CellPos pos);                            // INT 10h 02h, page 0
CellPos biosGetCursor();                                    // INT 10h 03h, page 0
uint8_t biosGetMode();                                      // INT 10h 0Fh
uint16_t biosEquipment();                                   // INT 11h
void biosWait(uint16_t high, uint16_t low);                 // INT 15h 86h, CX:DX microseconds
// INT 15h FFh: AL = level, ES:BX = program name, ES:DI = file name or DI = 0.
void errorReportHook(uint8_t level, const char* programName, const char* fileName);

// ---- BIOS data area, ROM, memory windows -------------------------------------

constexpr uint16_t BiosDataSeg = 0x0040;
constexpr uint16_t KeyboardFlagsOff = 0x0017;  // word
constexpr uint16_t VideoModeOff = 0x0049;      // byte
constexpr uint16_t ColumnsOff = 0x004A;        // word
constexpr uint16_t RegenSizeOff = 0x004C;      // word
constexpr uint16_t ActivePageOff = 0x0062;     // byte
constexpr uint16_t TickCountOff = 0x006C;      // 32 bits
constexpr uint16_t VideoControlOff = 0x0087;   // byte
// Its bit 7: set when the last mode set (INT 10h 00h with AL bit 7) kept
// video memory; INT 10h 0Fh gives it back as bit 7 of the mode.
constexpr uint8_t VideoMemoryKept = 0x80;
constexpr uint16_t RomSeg = 0xF000;
constexpr uint16_t ModelByteOff = 0xFFFE;
constexpr uint16_t ColourTextSeg = 0xB800;
constexpr uint16_t MonoTextSeg = 0xB000;
constexpr uint16_t VideoWindowSeg = 0xA000;

uint8_t peek8(uint16_t seg, uint16_t off);
uint16_t peek16(uint16_t seg, uint16_t off);
uint32_t peek32(uint16_t seg, uint16_t off);
void poke8(uint16_t seg, uint16_t off, uint8_t value);
void poke16(uint16_t seg, uint16_t off, uint16_t value);
void poke32(uint16_t seg, uint16_t off, uint32_t value);

// Plain copies between far memory and the program's data (not measured).
void copyFromFar(void* dst, uint16_t seg, uint16_t off, uint16_t bytes);
void copyToFar(uint16_t seg, uint16_t off, const void* src, uint16_t bytes);

// TickCount at 40:6Ch, all 32 bits in one access.
uint32_t readTickCount();

// The measured block moves: count elements of 1, 2 or 4 bytes (width 8, 16,
// 32 bits), each read once and written once with an access of that width, in
// ascending address order. Offsets do not wrap within a segment.
enum class Width : uint8_t { Bits8 = 8, Bits16 = 16, Bits32 = 32 };
void moveNearToFar(Width width, const void* src, FarPtr dst, uint16_t count);
void moveFarToFar(Width width, FarPtr src, FarPtr dst, uint16_t count);

// CopyTarget: 32768 bytes of the program's own memory apart from its data
// segment, zero at start.
FarPtr copyTarget();

// The instruction-rate window: passes of exactly 25 instructions (a count
// increment, an 18-step LOOP countdown, one read of TickCount and the test)
// until TickCount has moved 16 ticks past startTick. Returns the number of
// instructions counted, 25 per pass. Across the midnight restart of the count
// the window still closes 16 ticks after the start.
#if defined(__x86_64__) || defined(_M_X64)
using InstructionCount = uint64_t;
#else
using InstructionCount = uint32_t;
#endif
InstructionCount countInstructionWindow(uint32_t startTick);

// Ticks in a day: the BIOS restarts TickCount at 0 when it reaches this.
constexpr uint32_t TicksPerDay = 0x1800B0;

// ---- ports -------------------------------------------------------------------

uint8_t portIn(uint16_t port);
void portOut(uint16_t port, uint8_t value);

// The timer chip: channel 0's count (lower byte then upper byte) and the
// mode and latch commands. Channel 0 counts at 1193182 Hz and raises IRQ 0,
// the tick, each time its count of 65536 runs out.
constexpr uint16_t TimerChannel0Port = 0x40;
constexpr uint16_t TimerControlPort = 0x43;
constexpr uint32_t TimerCountsPerTick = 0x10000;

// The system control port and its two speaker bits.
constexpr uint16_t SpeakerPort = 0x61;
constexpr uint8_t TimerGate = 0x01;    // bit 0 gates timer channel 2 onto the speaker
constexpr uint8_t SpeakerData = 0x02;  // bit 1 is the speaker's data bit

// The CMOS: a register's index (bit 7 masks NMI) goes to the index port, its
// value comes from the data port.
constexpr uint16_t CmosIndexPort = 0x70;
constexpr uint16_t CmosDataPort = 0x71;
// CMOS registers: the equipment byte (bit 0 diskettes fitted, bits 6-7 their
// count less one) and the extended memory POST found, in kB, low then high.
constexpr uint8_t CmosEquipment = 0x14;
constexpr uint8_t CmosExtendedLow = 0x30;
constexpr uint8_t CmosExtendedHigh = 0x31;

}  // namespace pc
