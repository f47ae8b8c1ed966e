// The report record: what one run appends to Kolvex.Rpt, and where on its
// rows the panel's texts and figures stand. It is the contract between Kolvex,
// which draws the panel and writes the record, and kolvex-report, which reads
// records back: both take the texts, their places and the result lines from
// here. Constant data only, freestanding: KOLVEX.EXE carries it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "lib/runtime.h"
#include "platform/pc.h"

namespace bench {

using pc::CellPos;

// ---- the record ----------------------------------------------------------------------

// A record is the title record, then the characters of the screen's first 25
// rows, 80 a row and each row closed by CR LF, then one more CR LF. Nothing
// stands between records and nothing marks the file's end.
constexpr uint8_t RecordRows = 25;
constexpr uint8_t RecordColumns = lib::ScreenColumns;
constexpr char LineEnd[2] = {'\r', '\n'};
constexpr size_t RecordRowsLength = RecordRows * (RecordColumns + sizeof LineEnd) + sizeof LineEnd;  // 2052

// The title record: the title row's cells from column 0, which begin with
// the prompt, up to the cell after the title's last character, then CR LF CR
// LF. The editor keeps a title to 128 cells.
constexpr char TitlePrompt[3] = "? ";
constexpr char TitleRecordEnd[5] = "\r\n\r\n";
constexpr uint8_t TitleRecordMax = 132;

// ---- the panel's texts -----------------------------------------------------------------

// Every text of the panel that Kolvex keeps in its state (code page 437), as
// a run starts: the survey fills the status texts' fields in place, the
// precise mode puts its own notice in.
struct PanelTexts {
    // Status texts.
    char VersionText[25] = "Kolvex v1.0B  DOS ah.al ";
    char SystemText[63] = "Mirandole  \xF7   CPU xx   --- 0 kB   g p- s- u ab    Verify OFF ";
    char DriveText[66] = "  Drive:\\Data \xF7  d:\\$KXvvv$     Algorithm \xF7  4k +8k +(1k x4) +16k";
    char WritingMessage[49] = "\x10 Writing Benchmark results to d:Kolvex.Rpt ...$";
    // Fixed field texts.
    char TitleBar[68] =
        "\xB0\xB0\xB0\xB0\xB1\xB1\xB1\xB1\xB2\xB2\xB2\xB2\xB3"
        "                Tervalinq                "
        "\xB3\xB2\xB2\xB2\xB2\xB1\xB1\xB1\xB1\xB0\xB0\xB0\xB0";
    char RightMarker[2] = "\xAF";
    char LeftMarker[2] = "\xAE";
    char StartLabel[6] = "Start";
    char StopLabel[5] = "Stop";
    char Notice[31] = "Disk, RAM and video throughput";
};

// Places inside the status texts: the survey's fields and the fixed parts
// between them.
constexpr int ProgramVersionAt = 8;  // version text: "1.0B"
constexpr int DosLabelAt = 12;       //   "  DOS "
constexpr int VersionMajorAt = 18;   //   "ah"
constexpr int VersionMinorAt = 21;   //   "al"
constexpr int ModelFieldAt = 19;     // system text: "xx"
constexpr int MemoryFieldAt = 24;    //   "--- 0"
constexpr int MemoryUnitAt = 29;     //   " kB   "
constexpr int EquipmentFieldAt = 35; //   "g p- s- u ab"
constexpr int VerifyLabelAt = 47;    //   "    Verify "
constexpr int VerifyFieldAt = 58;    //   "OFF"
constexpr int TestPathAt = 17;       // drive text: "d:\$KXvvv$"
constexpr int TestVersionAt = 23;    //   "vvv"
constexpr int AlgorithmBlocksAt = 45; //   "4k +8k +(1k x4) +16k": its mix of block sizes
constexpr int WritingDriveAt = 31;   // writing message: "d" of "to d:"

// How many characters the fields take.
constexpr int ProgramVersionLength = 4;
constexpr int ModelFieldLength = 2;
constexpr int MemoryFieldLength = 5;
constexpr int EquipmentFieldLength = 12;
constexpr int VerifyFieldLength = 3;
constexpr int TestPathLength = 10;
constexpr int AlgorithmBlocksLength = 20;

// The places above fit the texts they point into.
namespace record_check {
constexpr bool holds(const char* text, int at, const char* part) {
    for (int i = 0; part[i] != 0; ++i)
        if (text[at + i] != part[i]) return false;
    return true;
}
constexpr PanelTexts Texts{};
static_assert(holds(Texts.VersionText, ProgramVersionAt, "1.0B  DOS "));
static_assert(holds(Texts.VersionText, DosLabelAt, "  DOS ah.al"));
static_assert(holds(Texts.VersionText, VersionMajorAt, "ah.al"));
static_assert(holds(Texts.SystemText, ModelFieldAt, "xx   --- 0 kB   g p- s- u ab    Verify OFF"));
static_assert(holds(Texts.SystemText, MemoryFieldAt, "--- 0 kB   g"));
static_assert(holds(Texts.SystemText, MemoryUnitAt, " kB   g"));
static_assert(holds(Texts.SystemText, EquipmentFieldAt, "g p- s- u ab    Verify OFF"));
static_assert(holds(Texts.SystemText, VerifyLabelAt, "    Verify OFF"));
static_assert(holds(Texts.DriveText, TestPathAt, "d:\\$KXvvv$ "));
static_assert(holds(Texts.DriveText, TestVersionAt, "vvv$"));
static_assert(holds(Texts.DriveText, AlgorithmBlocksAt, "4k +8k +(1k x4) +16k"));
static_assert(AlgorithmBlocksAt + AlgorithmBlocksLength == sizeof Texts.DriveText - 1);
static_assert(holds(Texts.WritingMessage, WritingDriveAt, "d:Kolvex.Rpt"));
}  // namespace record_check

// Where the panel shows them. Rows as stored: on a screen of 43 or 50 lines
// the rows from FooterRow on move down by ExtraLines, so that the record,
// which holds rows 0-24 only, then has no footer.
constexpr CellPos TitleBarPos = {0, 5};
constexpr CellPos DriveTextPos = {2, 5};
constexpr CellPos DriveLetterPos = {DriveTextPos.row, DriveTextPos.col + TestPathAt};
constexpr CellPos SystemTextPos = {3, 8};
constexpr CellPos StartLabelPos = {21, 3};
constexpr CellPos StartTimePos = {21, 9};
constexpr CellPos StopLabelPos = {21, 60};
constexpr CellPos StopTimePos = {21, 65};
constexpr uint8_t FooterRow = lib::FirstShiftedRow;  // the bottom frame
constexpr CellPos MessageStart = {23, 1};
constexpr CellPos VersionTextPos = {24, 2};
constexpr CellPos NoticePos = {24, 27};
constexpr CellPos DateTextPos = {24, 59};

constexpr int ClockTextLength = sizeof lib::Runtime{}.ClockText - 1;  // " 1:05:09 pm"
constexpr int DateTextLength = sizeof lib::Runtime{}.DateText;        // "Thu Feb 29 2024  60"

// Characters of the frame.
constexpr uint8_t FrameTopLeft = 0xD5;     // ╒
constexpr uint8_t FrameTopRight = 0xB8;    // ╕
constexpr uint8_t FrameBottomLeft = 0xD4;  // ╘
constexpr uint8_t FrameBottomRight = 0xBE; // ╛
constexpr uint8_t FrameDouble = 0xCD;      // ═
constexpr uint8_t FrameSide = 0xB3;        // │
constexpr uint8_t RightMarker = 0xAF;      // »
constexpr uint8_t LeftMarker = 0xAE;       // «

// ---- the result lines ------------------------------------------------------------------

// Each line's label and place on the panel, and what its figure is made of:
// the reader finds the figures by the first and the ticks behind a figure
// again by the second.

// What a line divides its numerator by.
enum class Divisor : uint8_t { Own, Group, Total, None };

// What a line does to GroupTicks or TotalTicks.
enum class SumEffect : uint8_t { Nothing, Set, Add };

// Where a line's start click sounds.
enum class SignalAt : uint8_t {
    None,            // lines 3 and 6
    InsideInterval,  // timed tests: right after the start tick
    AfterLabel,      // lines 12 and 13: before the division
    BeforeStart,     // line 14: before its window opens
};

constexpr int LabelLength = 34;

struct ResultLine {
    // The label, its NUL (printed: it lands as a blank cell) and the '$'.
    char label[LabelLength + 3];
    CellPos pos;
    uint32_t numerator;
    Divisor divisor;
    SumEffect group;
    SumEffect total;
    SignalAt signal;
};

// Lines in running order; the index into ResultLines.
enum Line : uint8_t {
    AlgorithmWrite,
    AlgorithmRead,
    AlgorithmComposite,
    BufferedWrite,
    BufferedRead,
    BufferedComposite,
    Video8,
    Video16,
    Video32,
    RamToRam32,
    VideoToVideo8,
    RamVideoComposite,
    BusComposite,
    InstructionRate,
    ResultLineCount
};

inline constexpr ResultLine ResultLines[ResultLineCount] = {
    {" Algorithm Data Write Transfer .. \0$", {6, 10}, 18200, Divisor::Own, SumEffect::Set, SumEffect::Set, SignalAt::InsideInterval},
    {" Algorithm Data Read  Transfer .. \0$", {5, 10}, 36400, Divisor::Own, SumEffect::Add, SumEffect::Add, SignalAt::InsideInterval},
    {" Composite R/W Rate { NORMALized }\0$", {7, 10}, 54600, Divisor::Group, SumEffect::Nothing, SumEffect::Nothing, SignalAt::None},
    {" Buffered 32kB Write Transfer ... \0$", {10, 10}, 36400, Divisor::Own, SumEffect::Set, SumEffect::Add, SignalAt::InsideInterval},
    {" Buffered 32kB Read  Transfer ... \0$", {9, 10}, 36400, Divisor::Own, SumEffect::Add, SumEffect::Add, SignalAt::InsideInterval},
    {" Composite R/W Rate { FAST Cache }\0$", {11, 10}, 72800, Divisor::Group, SumEffect::Nothing, SumEffect::Nothing, SignalAt::None},
    {"  8 Bit RAM to Video Data Transfer\0$", {15, 10}, 36400, Divisor::Own, SumEffect::Set, SumEffect::Add, SignalAt::InsideInterval},
    {" 16 Bit RAM to Video Data Transfer\0$", {14, 10}, 72800, Divisor::Own, SumEffect::Add, SumEffect::Add, SignalAt::InsideInterval},
    {" 32 Bit RAM to Video Data Transfer\0$", {13, 10}, 72800, Divisor::Own, SumEffect::Add, SumEffect::Add, SignalAt::InsideInterval},
    {" 32 Bit RAM to  RAM  Data Transfer\0$", {16, 10}, 145600, Divisor::Own, SumEffect::Add, SumEffect::Add, SignalAt::InsideInterval},
    {"  8 Bit Video to Video D. Transfer\0$", {17, 10}, 36400, Divisor::Own, SumEffect::Add, SumEffect::Add, SignalAt::InsideInterval},
    {" Composite RAM/VIDEO Transfer Rate\0$", {18, 10}, 364000, Divisor::Group, SumEffect::Nothing, SumEffect::Nothing, SignalAt::AfterLabel},
    {" Composite BUS Data Transfer Rate \0$", {20, 10}, 491400, Divisor::Total, SumEffect::Nothing, SumEffect::Nothing, SignalAt::AfterLabel},
    // The instruction rate has no label; its figure is made by the
    // instruction-rate step itself.
    {"\0$", {21, 29}, 0, Divisor::None, SumEffect::Nothing, SumEffect::Nothing, SignalAt::BeforeStart},
};

// A figure, RateText as printed: a mark, nine places and the unit, 21
// characters. A labelled line prints it right after its label and the NUL;
// the instruction rate at its line's position.
constexpr int RateTextLength = 21;
constexpr int RateAfterLabel = LabelLength + 1;
constexpr int RateUnitAt = 10;
constexpr char TickMark = '\xF7';         // ≈: a figure over whole ticks
constexpr char PreciseMark = '=';         // a figure over counts of the timer
constexpr char InstructionMark = '\x10';  // ►: the instruction rate
constexpr char RateUnit[12] = " kBytes/Sec";             // places 10-20
constexpr char InstructionUnit[12] = "  MIpS   \x11 ";  // places 10-20, NUL at 21

}  // namespace bench
