// The start-up survey on the virtual PC: the status texts it fills, the test
// path, what it saves for the exit path, the screen mode and rows, the date
// and start time, and the early end on an old DOS.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "bench/kolvex.h"
#include "platform/virtual/hardware.h"
#include "platform/virtual/virtual_pc.h"

namespace {

// Runs bench::surveySystem on a virtual PC built from config and leaves the machine, the program's
// memory and its state in place for the checks. A test edits config first and then calls survey(),
// which builds all three anew. Loops over cases therefore start from a clean state, but their
// edits to config carry over from one case to the next. The accessors cut single fields out of the
// panel texts at the program's own offsets, so that a test can look at one field alone.
struct Survey : ::testing::Test {
    vpc::Config config;
    std::unique_ptr<vpc::VirtualPc> machine;
    std::unique_ptr<bench::KolvexMemory> mem;
    std::unique_ptr<bench::Kolvex> k;

    vpc::RunResult survey(const std::string& tail = "") {
        machine = std::make_unique<vpc::VirtualPc>(config);
        mem = std::make_unique<bench::KolvexMemory>();
        // The state is built on *mem, so the memory has to exist first. The members are declared
        // in that order too, which destroys k before mem.
        k = std::make_unique<bench::Kolvex>(*mem);
        return vpc::run(*machine, tail, [&] { bench::surveySystem(*k); });
    }
    std::string versionText() const { return k->panel.VersionText; }
    std::string systemText() const { return k->panel.SystemText; }
    // The field lies inside a longer text with no NUL after it, so the length must be given. The
    // next three accessors do the same.
    std::string model() const { return std::string(k->panel.SystemText + bench::ModelFieldAt, 2); }
    std::string memoryField() const { return std::string(k->panel.SystemText + bench::MemoryFieldAt, 5); }
    std::string equipment() const { return std::string(k->panel.SystemText + bench::EquipmentFieldAt, 12); }
    std::string testPathInDriveText() const { return std::string(k->panel.DriveText + bench::TestPathAt, 10); }
    // The whole array is taken, NULs included, so that leftovers behind the path would show.
    std::string testPath() const { return std::string(k->TestPath, sizeof k->TestPath); }
};

TEST_F(Survey, DefaultMachineFillsEveryText) {
    survey();
    EXPECT_EQ(versionText(), "Kolvex v1.0B  DOS v6.22 ");
    // 16256 is the 15360 kB of extended memory plus 640 and 256.
    EXPECT_EQ(systemText(), "Mirandole  \xF7   CPU AT   16256 kB   G P3 S2 U ab    Verify OFF ");
    EXPECT_EQ(std::string(k->panel.DriveText),
              "  Drive:\\Data \xF7  C:\\$KX10B$     Algorithm \xF7  4k +8k +(1k x4) +16k");
    EXPECT_EQ(std::string(k->panel.WritingMessage), "\x10 Writing Benchmark results to C:Kolvex.Rpt ...$");
    EXPECT_EQ(testPath(), std::string("C:\\$KX10B$  ") + std::string(52, '\0'));
    // Verify is on when the machine starts, as the DOS 5 test shows, so the survey itself has
    // turned it off.
    EXPECT_FALSE(machine->records.verify);
    // The 60 agrees with the day of the year: 31 days of January and 29 of February.
    EXPECT_EQ(std::string(k->rt.DateText, 19), "Thu Feb 29 2024  60");
    EXPECT_EQ(std::string(k->rt.ClockText), " 1:05:09 pm");
    EXPECT_EQ(k->ErrorLevel, 0);
    EXPECT_FALSE(machine->records.exitLevel.has_value());
}

TEST_F(Survey, DosVersionDigits) {
    // The field is five characters wide. A major version of two digits takes the place of the v,
    // and the minor one is padded to two digits, so 10 and 5 give 10.05.
    const struct {
        uint8_t major, minor;
        const char* shown;
    } cases[] = {{6, 22, "v6.22"}, {7, 10, "v7.10"}, {6, 0, "v6.00"}, {10, 5, "10.05"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        config.dosMajor = c.major;
        config.dosMinor = c.minor;
        survey();
        EXPECT_EQ(versionText().substr(bench::VersionMajorAt, 5), c.shown);
    }
}

// DOS 5 ends the run with 99 before the survey has saved or changed anything.
TEST_F(Survey, DosFiveEndsWith99BeforeAnythingIsSaved) {
    config.dosMajor = 5;
    config.dosMinor = 0;
    config.cursor = {12, 40};
    // Cursor and flags differ from zero, so a save made too soon would show in the state.
    config.keyboardFlags = 0x0020;
    const auto result = survey(" d");
    EXPECT_EQ(result.level, 99);
    EXPECT_EQ(machine->records.exitLevel, 99);
    ASSERT_EQ(machine->records.hookCalls.size(), 1u);
    EXPECT_EQ(machine->records.hookCalls[0].level, 99);
    EXPECT_FALSE(machine->records.hookCalls[0].fileName.has_value());
    EXPECT_FALSE(k->ScreenSaved);
    EXPECT_EQ(k->SavedKeyboardFlags, 0);
    EXPECT_TRUE(machine->records.modeSets.empty());
    EXPECT_TRUE(machine->records.verify);
    // The text still has its placeholder letters where the digits would go.
    EXPECT_EQ(versionText(), "Kolvex v1.0B  DOS ah.al ");
    EXPECT_EQ(testPath(), std::string(64, '\0'));
}

TEST_F(Survey, ModelByteAndWhatOnlyAnAtShows) {
    // A model byte without a name of its own is shown as two hex digits. Memory size and diskette
    // letters come from CMOS, which is used for FCh alone.
    const struct {
        uint8_t modelByte;
        const char* model;
        const char* memory;
        const char* equipment;
    } cases[] = {
        {0xFC, "AT", "16256", "G P3 S2 U ab"},
        {0xFF, "PC", "--- 0", "G P3 S2 U ab"},
        {0xFE, "XT", "--- 0", "G P3 S2 U ab"},
        {0xFD, "Jr", "--- 0", "G P3 S2 U ab"},
        {0xF8, "F8", "--- 0", "G P3 S2 U ab"},
        {0x0A, "0A", "--- 0", "G P3 S2 U ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        config.modelByte = c.modelByte;
        // Set for all the models, so the small letters on the others show that CMOS was not used.
        config.cmos[pc::CmosEquipment] = 0x41;  // both diskette letters, on an AT only
        survey();
        EXPECT_EQ(model(), c.model);
        EXPECT_EQ(memoryField(), c.memory);
        EXPECT_EQ(equipment().substr(0, 10), std::string(c.equipment).substr(0, 10));
        EXPECT_EQ(equipment().substr(10), c.modelByte == 0xFC ? "AB" : "ab");
    }
}

TEST_F(Survey, DiskettesFromCmos) {
    // Bit 0 tells whether there are diskettes at all, and bits 7-6 hold their number less one. 41h
    // gives two and 01h one, while 40h gives none because bit 0 is clear.
    const struct {
        uint8_t reg14;
        const char* letters;
    } cases[] = {{0x41, "AB"}, {0x01, "Ab"}, {0x40, "ab"}, {0x26, "ab"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letters);
        config.cmos[pc::CmosEquipment] = c.reg14;
        survey();
        EXPECT_EQ(equipment().substr(10), c.letters);
    }
}

// The sum with 640 and 256 is formed in 32 bits, so the largest CMOS size
// shows as 66431 instead of wrapping past 65535.
TEST_F(Survey, MemoryFieldBlanksLeadingZerosAndShowsTheWholeSum) {
    // 9104 + 896 is the first sum to fill all five places, and 64640 + 896 = 65536 the first that
    // 16 bits cannot hold.
    const struct {
        uint16_t extendedKb;
        const char* shown;
    } cases[] = {{15360, "16256"}, {3072, " 3968"}, {0, "  896"}, {9104, "10000"},
                 {64639, "65535"}, {64640, "65536"}, {65535, "66431"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extendedKb);
        // CMOS holds the size as two bytes: 15360 is 3C00h, so 00h goes to the low one and 3Ch to
        // the high one.
        config.cmos[pc::CmosExtendedLow] = static_cast<uint8_t>(c.extendedKb);
        config.cmos[pc::CmosExtendedHigh] = static_cast<uint8_t>(c.extendedKb >> 8);
        survey();
        EXPECT_EQ(memoryField(), c.shown);
        EXPECT_EQ(systemText().substr(bench::MemoryFieldAt + 5), " kB   G P3 S2 U ab    Verify OFF ");
    }
}

TEST_F(Survey, EquipmentLetters) {
    // P is bits 15-14, G bit 12, S bits 11-9 and U bit 1; a capital means the bit is set. 4423h
    // has 01, 0, 010 and 1, hence g P1 S2 U. The diskette letters stay as they are even for FFFFh.
    const struct {
        uint16_t word;
        const char* shown;
    } cases[] = {{0x4423, "g P1 S2 U ab"}, {0xD426, "G P3 S2 U ab"}, {0x0000, "g P0 S0 u ab"},
                 {0xFFFF, "G P3 S7 U ab"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        config.equipment = c.word;
        survey();
        EXPECT_EQ(equipment(), c.shown);
    }
}

TEST_F(Survey, TestDriveFromTheCommandTail) {
    // The drive is the tail's second character, as the first is normally the blank after the
    // program name. Clearing bit 20h capitalises it: d (64h) becomes D (44h), and a blank (20h)
    // becomes 00h. Drives count from 0 for A.
    const struct {
        std::string tail;
        uint8_t currentDrive;
        std::string path;
    } cases[] = {
        {"", 2, "C:\\$KX10B$"},
        {" d", 2, "D:\\$KX10B$"},
        {" d:\\x", 2, "D:\\$KX10B$"},
        {" A", 2, "A:\\$KX10B$"},
        {"  d", 2, std::string("\0:\\$KX10B$", 10)},  // the second blank, capitalised, is NUL
        {"x", 2, "C:\\$KX10B$"},                       // length 1 changes nothing
        {" ", 4, "E:\\$KX10B$"},
        {"", 0, "A:\\$KX10B$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("tail '" + c.tail + "'");
        config.currentDrive = c.currentDrive;
        survey(c.tail);
        EXPECT_EQ(testPathInDriveText(), c.path);
        // Ten characters of path, two blanks and 52 NULs fill the 64 bytes.
        EXPECT_EQ(testPath(), c.path + "  " + std::string(52, '\0'));
        // The report always goes to the current drive.
        EXPECT_EQ(k->panel.WritingMessage[bench::WritingDriveAt], 'A' + c.currentDrive);
    }
}

TEST_F(Survey, RowsFromTheRegenSize) {
    // A row takes 160 bytes, so 43 rows need 6880 and 50 need 8000. One byte less falls to the
    // next smaller count. Sizes from 8000h up give 25 rows, as a signed comparison would.
    const struct {
        uint16_t regen;
        uint8_t rows;
        uint8_t extraLines;
    } cases[] = {{4096, 25, 0},  {6879, 25, 0},  {6880, 43, 18}, {7999, 43, 18},
                 {8000, 50, 25}, {32767, 50, 25}, {0x8000, 25, 0}, {0xFFFF, 25, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.regen);
        config.regenSize = c.regen;
        config.rows = c.rows;
        survey();
        EXPECT_EQ(k->ExtraLines, c.extraLines);
        // The message row is the last but one: 23 of 0 to 24, or 48 of 0 to 49.
        EXPECT_EQ(k->messagePos.row, 23 + c.extraLines);
        EXPECT_EQ(k->messagePos.col, 1);
    }
}

// Mode 3: the screen found is saved, also when the last mode set kept video
// memory (0Fh then reports 83h, as after an earlier run); any mode: mode 3 is
// set with its memory kept, and the work cursor is one row up at column 0.
TEST_F(Survey, ScreenCursorAndKeyboardFlags) {
    const struct {
        uint8_t mode;
        bool memoryKept;  // bit 7 of 40:87h
        pc::CellPos cursor;
        bool saved;
        pc::CellPos work;
    } cases[] = {{3, false, {12, 40}, true, {11, 0}}, {7, false, {12, 40}, false, {11, 0}},
                 {3, false, {0, 7}, true, {0, 0}},    {3, true, {12, 40}, true, {11, 0}},
                 {7, true, {12, 40}, false, {11, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode) | (c.memoryKept ? 0x80 : 0));
        config.videoMode = c.mode;
        config.cursor = c.cursor;
        config.keyboardFlags = 0x0060;
        // Built here and not through survey(), which would make a new machine and lose the flag
        // and the screen contents set before the run.
        machine = std::make_unique<vpc::VirtualPc>(config);
        if (c.memoryKept) machine->byteAt(pc::BiosDataSeg, pc::VideoControlOff) |= pc::VideoMemoryKept;
        for (uint16_t off = 0; off < 0x8000; off += 2) {
            machine->byteAt(pc::ColourTextSeg, off) = static_cast<uint8_t>('A' + off % 26);
            // The attribute changes every 128 bytes, so text moved by a row or more would show.
            machine->byteAt(pc::ColourTextSeg, off + 1) = static_cast<uint8_t>(off >> 7);
        }
        mem = std::make_unique<bench::KolvexMemory>();
        k = std::make_unique<bench::Kolvex>(*mem);
        vpc::run(*machine, "", [&] { bench::surveySystem(*k); });

        EXPECT_EQ(k->ScreenSaved, c.saved);
        const uint8_t* text = &machine->byteAt(pc::ColourTextSeg, 0);
        if (c.saved) {
            // The buffer is compared with the screen as it is after the run, which works because
            // the mode set left the text in place.
            EXPECT_EQ(std::memcmp(mem->ScreenSaveBuffer, text, bench::ScreenSaveSize), 0);
        } else {
            // The screen starts with an A, so a zero here means that nothing was copied.
            EXPECT_EQ(mem->ScreenSaveBuffer[0], 0);
            EXPECT_EQ(mem->ScreenSaveBuffer[bench::ScreenSaveSize - 1], 0);
        }
        // Mode 3 with the memory kept: the old text stays.
        EXPECT_EQ(machine->records.modeSets, std::vector<uint8_t>{0x83});
        EXPECT_EQ(machine->charAt(0, 0), 'A');
        // The last cell of a 50-row screen is at offset 7998, and 7998 >> 7 is 62.
        EXPECT_EQ(machine->attrAt(49, 79), (((49 * 80 + 79) * 2) >> 7) & 0xFF);
        // The cursor is saved as found, also in mode 7, where the screen is not.
        EXPECT_EQ(k->SavedCursor.row, c.cursor.row);
        EXPECT_EQ(k->SavedCursor.col, c.cursor.col);
        // From row 12 the work cursor goes to row 11, but from row 0 it stays at 0 and does not
        // wrap.
        EXPECT_EQ(k->WorkCursor.row, c.work.row);
        EXPECT_EQ(k->WorkCursor.col, c.work.col);
        EXPECT_EQ(machine->cursor().row, c.work.row);
        EXPECT_EQ(machine->cursor().col, c.work.col);
        EXPECT_EQ(k->SavedKeyboardFlags, 0x0060);
    }
}

}  // namespace
