// The benchmark's exit path: the hook, the screen put back or blanked, the
// cursor, the keyboard flags, the termination line, port 61h and the level.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bench/kolvex.h"
#include "platform/virtual/virtual_pc.h"

namespace {

// Runs terminate on a virtual PC with a prepared program state and checks what it leaves on the
// screen, in the BIOS data, on port 61h and in the records. terminateWith builds a machine from
// config if there is none and otherwise uses the one at hand, so a test with several cases has to
// change config and reset the machine before the next call. The memory block and the state are
// separate from the machine and outlive its reset; a test that needs untouched state makes a new
// one itself. What the survey would have saved is put into the state by hand.
struct Exit : ::testing::Test {
    vpc::Config config;
    std::unique_ptr<vpc::VirtualPc> machine;
    std::unique_ptr<bench::KolvexMemory> mem = std::make_unique<bench::KolvexMemory>();
    std::unique_ptr<bench::Kolvex> k = std::make_unique<bench::Kolvex>(*mem);

    // A screen of 'x' in 4Fh over all 8192 bytes of the colour text memory.
    void makeMachine() {
        machine = std::make_unique<vpc::VirtualPc>(config);
        // Fills beyond the 4000 bytes of a 25-row screen, so a test can see where the clearing
        // stops.
        for (uint16_t off = 0; off < bench::ScreenSaveSize; off += 2) {
            machine->byteAt(pc::ColourTextSeg, off) = 'x';
            machine->byteAt(pc::ColourTextSeg, off + 1) = 0x4F;
        }
    }
    // The exit inside terminate ends the simulated program, not the test: its level comes back in
    // the result.
    vpc::RunResult terminateWith(uint8_t level) {
        if (!machine) makeMachine();
        return vpc::run(*machine, "", [&] { bench::terminate(*k, level); });
    }
    std::string line(int row) { return machine->rowText(row); }
};

// These 25 characters and the three of the level make the 28 columns used throughout these tests.
constexpr char Lead[] = "Kolvex termination Level ";

// The level stands right-aligned in three places with blanks for leading zeros: 5 gives two blanks
// and a 5, while 100 keeps its zeros.
TEST_F(Exit, TerminationLineDigitsAndExitLevel) {
    const struct {
        uint8_t level;
        const char* digits;
    } cases[] = {{0, "  0"},   {5, "  5"},   {10, " 10"},  {95, " 95"},
                 {100, "100"}, {103, "103"}, {109, "109"}, {255, "255"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.level));
        config = {};
        // Without this the next case would run on the screen and records the last one left.
        machine.reset();
        k = std::make_unique<bench::Kolvex>(*mem);
        const auto result = terminateWith(c.level);
        EXPECT_EQ(result.level, c.level);
        EXPECT_EQ(machine->records.exitLevel, c.level);
        EXPECT_EQ(k->ErrorLevel, c.level);
        EXPECT_EQ(std::string(k->ErrorLevelText, 3), c.digits);
        // Blank screen, cursor at 0,0: CR LF puts the text on row 1.
        EXPECT_EQ(line(0), std::string(80, ' '));
        EXPECT_EQ(line(1), std::string(Lead) + c.digits + std::string(80 - 28, ' '));
        EXPECT_EQ(line(2), std::string(80, ' '));
        EXPECT_EQ(machine->cursor().row, 2);
        EXPECT_EQ(machine->cursor().col, 0);
    }
}

TEST_F(Exit, HookOnlyForAFailingEndWithTheLastFileName) {
    EXPECT_EQ(terminateWith(0).level, 0);
    EXPECT_TRUE(machine->records.hookCalls.empty());

    // A new machine starts with empty records, so the single hook call counted below belongs to
    // this run.
    machine.reset();
    EXPECT_EQ(terminateWith(99).level, 99);
    ASSERT_EQ(machine->records.hookCalls.size(), 1u);
    EXPECT_EQ(machine->records.hookCalls[0].level, 99);
    EXPECT_EQ(machine->records.hookCalls[0].programName, "Kolvex.Exe");
    EXPECT_EQ(machine->records.hookCalls[0].fileName, std::nullopt);  // DI = 0

    machine.reset();
    // The state stores the pointer and is destroyed after the test body has returned, so the text
    // has to be static.
    static const char path[] = "C:\\$KX10B$";
    k->CurrentFileName = path;
    EXPECT_EQ(terminateWith(103).level, 103);
    ASSERT_EQ(machine->records.hookCalls.size(), 1u);
    EXPECT_EQ(machine->records.hookCalls[0].level, 103);
    EXPECT_EQ(machine->records.hookCalls[0].fileName, std::optional<std::string>(path));
}

TEST_F(Exit, ClearsTwentyFivePlusExtraLinesRowsWithoutASavedScreen) {
    for (uint8_t extra : {0, 18, 25}) {
        SCOPED_TRACE(int(extra));
        config = {};
        config.rows = static_cast<uint8_t>(25 + extra);
        machine.reset();
        k = std::make_unique<bench::Kolvex>(*mem);
        k->ExtraLines = extra;
        k->SavedCursor = {7, 9};  // not saved: ignored
        makeMachine();
        terminateWith(0);
        // With 18 extra lines this is 2000 + 1440 = 3440 cells, or 6880 bytes; with 25 it is 4000
        // cells, still short of the 8192 bytes filled.
        const int cells = 2000 + 80 * extra;
        for (int i = 0; i < cells; ++i) {
            const int row = i / 80, col = i % 80;
            if (row == 1 && col < 28) continue;  // the termination line
            ASSERT_EQ(machine->charAt(row, col), 0x20) << row << "," << col;
            ASSERT_EQ(machine->attrAt(row, col), 0x07) << row << "," << col;
        }
        for (int col = 0; col < 28; ++col) EXPECT_EQ(machine->attrAt(1, col), 0x07);
        // The first cell past the cleared area must still hold the fill in both its bytes.
        EXPECT_EQ(machine->byteAt(pc::ColourTextSeg, cells * 2), 'x');
        EXPECT_EQ(machine->byteAt(pc::ColourTextSeg, cells * 2 + 1), 0x4F);
        // The unused position 7,9 is itself overwritten with 0,0, not just passed over.
        EXPECT_EQ(k->SavedCursor.row, 0);
        EXPECT_EQ(k->SavedCursor.col, 0);
        EXPECT_EQ(k->WorkCursor.row, 0);
        EXPECT_EQ(k->WorkCursor.col, 0);
    }
}

TEST_F(Exit, PutsBackTheSavedScreenAndCursor) {
    // i * 7 alone repeats after 256 bytes. Adding i / 256 makes the blocks differ, so a copy from
    // the wrong block cannot pass.
    for (int i = 0; i < bench::ScreenSaveSize; ++i) mem->ScreenSaveBuffer[i] = static_cast<uint8_t>(i * 7 + i / 256);
    k->ScreenSaved = true;
    k->SavedCursor = {10, 5};
    // Has no effect on how much is put back: the loop below expects all 8192 bytes, not 43 rows of
    // them.
    k->ExtraLines = 18;
    terminateWith(5);
    // From (10,5) CR LF leads to row 11; the line's characters take the
    // cells' attributes as restored.
    const std::string text = std::string(Lead) + "  5";
    for (int off = 0; off < bench::ScreenSaveSize; ++off) {
        const int cell = off / 2, row = cell / 80, col = cell % 80;
        uint8_t expected = mem->ScreenSaveBuffer[off];
        // Even offsets hold characters and odd ones attributes, so just the characters of the
        // line's 28 cells differ from the buffer.
        if (off % 2 == 0 && row == 11 && col < 28) expected = static_cast<uint8_t>(text[col]);
        ASSERT_EQ(machine->byteAt(pc::ColourTextSeg, off), expected) << "offset " << off;
    }
    // WorkCursor keeps the restored position, while the machine's cursor has moved on: row 10, CR
    // LF to 11, the line, CR LF to 12.
    EXPECT_EQ(k->WorkCursor.row, 10);
    EXPECT_EQ(k->WorkCursor.col, 5);
    EXPECT_EQ(machine->cursor().row, 12);
    EXPECT_EQ(machine->cursor().col, 0);
}

// Zero counts as nothing saved and leaves the flags alone. Any other value replaces the whole word
// and is not merged: 0x0060 with 0x0010 saved ends as 0x0010, not 0x0070.
TEST_F(Exit, KeyboardFlagsWrittenBackOnlyWhenNotZero) {
    const struct {
        uint16_t atExit, saved, after;
    } cases[] = {{0x0060, 0, 0x0060}, {0x0060, 0x0010, 0x0010}, {0, 0x0220, 0x0220}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        config = {};
        config.keyboardFlags = c.atExit;
        machine.reset();
        k = std::make_unique<bench::Kolvex>(*mem);
        k->SavedKeyboardFlags = c.saved;
        terminateWith(0);
        // The word is stored low byte first: 0x20 and 0x02 give 0x0220, so the last case proves
        // that both bytes are written.
        const uint16_t flags = machine->byteAt(pc::BiosDataSeg, pc::KeyboardFlagsOff) |
                               machine->byteAt(pc::BiosDataSeg, pc::KeyboardFlagsOff + 1) << 8;
        EXPECT_EQ(flags, c.after);
    }
}

// The byte written is the old one with bits 0 and 1 cleared and bit 0 then set: 0xFE becomes 0xFC,
// then 0xFD. The upper six bits pass through, and exactly one write is made.
TEST_F(Exit, SpeakerOffAndTimerGateOnAtExit) {
    const struct {
        uint8_t before, written;
    } cases[] = {{0x30, 0x31}, {0x32, 0x31}, {0x03, 0x01}, {0xFE, 0xFD}, {0x00, 0x01}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.before));
        config = {};
        config.port61 = c.before;
        machine.reset();
        terminateWith(95);
        EXPECT_EQ(machine->records.port61Writes, std::vector<uint8_t>{c.written});
    }
}

// A full frame stack ends the run through terminate with 95: the exit path
// uses no guarded routine, so it does not overflow again on the way out.
TEST_F(Exit, FrameStackOverflowEndsThroughTerminate) {
    // The run installs its exit path at start; a first run lends it to this
    // state (a failing resize ends it before any phase).
    config.faults.calls.push_back({0x4A, 1, 8});
    machine = std::make_unique<vpc::VirtualPc>(config);
    vpc::run(*machine, "", [&] { bench::kolvexMain(*k); });
    // The exit path is in place although that run failed at its first resize, so it is installed
    // before the resize is asked for.
    ASSERT_NE(k->rt.exitPath, nullptr);
    EXPECT_EQ(k->rt.program, k.get());

    // Replaces the machine of the first run, so its hook call and termination line are not counted
    // below.
    makeMachine();
    const auto result = vpc::run(*machine, "", [&] {
        // Fills the stack to its last frame without overflowing. The call after the loop needs one
        // more, is refused, and so ends the run.
        for (int i = 0; i < lib::FrameCount; ++i) lib::pushFrame(k->rt, 1);
        lib::wordToDigits(k->rt, 42);
    });
    EXPECT_EQ(result.level, 95);
    ASSERT_EQ(machine->records.hookCalls.size(), 1u);
    EXPECT_EQ(machine->records.hookCalls[0].level, 95);
    EXPECT_EQ(line(1).substr(0, 28), std::string(Lead) + " 95");
    EXPECT_EQ(std::string(k->rt.DigitText, 5), "00000");  // the refused entry wrote nothing
}

}  // namespace
