// The run as a whole: start-up, the closing prompt and key, the normal end,
// and a failing start-up that ends before anything was saved.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/kolvex.h"
#include "platform/virtual/programs.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/support/files.h"

namespace {

constexpr char Prompt[] = " Press any key to continue \x11 ";
constexpr int PromptLength = sizeof Prompt - 1;

// Keys for the run; at each key read it notes what the screen showed before
// the cursor and the port 61h writes and BIOS waits made since the last
// console output.
struct WatchedKeys : vpc::Devices {
    const bench::Kolvex* k = nullptr;
    std::deque<uint8_t> keys;
    struct Seen {
        pc::CellPos cursor;
        pc::CellPos workCursor;
        std::string beforeCursor;  // the PromptLength characters before it
        std::string cursorRow;     // the whole row it stands on
        size_t portWrites;  // in all
        size_t portWritesSinceOutput;
        size_t waitsSinceOutput;
    };
    std::vector<Seen> seen;
    size_t portWritesAtOutput = 0;
    size_t waitsAtOutput = 0;

    void consoleWritten() override {
        portWritesAtOutput = vpc::current()->records.port61Writes.size();
        waitsAtOutput = vpc::current()->records.biosWaits.size();
    }

    int readKey() override {
        vpc::VirtualPc& m = *vpc::current();
        const pc::CellPos at = m.cursor();
        std::string before;
        for (int i = at.row * 80 + at.col - PromptLength; i < at.row * 80 + at.col; ++i) {
            before += i < 0 ? '?' : static_cast<char>(m.charAt(i / 80, i % 80));
        }
        seen.push_back({at, k->WorkCursor, before, m.rowText(at.row), m.records.port61Writes.size(),
                        m.records.port61Writes.size() - portWritesAtOutput, m.records.biosWaits.size() - waitsAtOutput});
        if (keys.empty()) return -1;
        const uint8_t key = keys.front();
        keys.pop_front();
        return key;
    }
};

struct Run : ::testing::Test {
    testsupport::ScratchDir drive{"kolvex_run"};
    vpc::Config config;
    std::unique_ptr<bench::KolvexMemory> mem = std::make_unique<bench::KolvexMemory>();
    std::unique_ptr<bench::Kolvex> k = std::make_unique<bench::Kolvex>(*mem);

    void SetUp() override { config.drives['C'] = drive.path(); }
};

TEST_F(Run, ShrinkFailureEndsWithDosCodeBeforeAnythingIsSaved) {
    config.faults.calls.push_back({0x4A, 1, 8});
    config.keyboardFlags = 0x0040;
    config.cursor = {12, 30};
    config.port61 = 0x30;
    vpc::VirtualPc machine{config};
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) machine.setCell(r, c, 'z', 0x1E);

    const auto result = vpc::run(machine, "", [&] { bench::kolvexMain(*k); });

    EXPECT_EQ(result.level, 8);
    EXPECT_EQ(machine.records.exitLevel, 8);
    ASSERT_EQ(machine.records.hookCalls.size(), 1u);
    EXPECT_EQ(machine.records.hookCalls[0].level, 8);
    EXPECT_EQ(machine.records.hookCalls[0].programName, "Kolvex.Exe");
    EXPECT_EQ(machine.records.hookCalls[0].fileName, std::nullopt);
    // Blank screen, the line from row 0: CR LF puts its text on row 1.
    EXPECT_EQ(machine.rowText(0), std::string(80, ' '));
    EXPECT_EQ(machine.rowText(1), "Kolvex termination Level   8" + std::string(52, ' '));
    for (int r = 2; r < 25; ++r) EXPECT_EQ(machine.rowText(r), std::string(80, ' ')) << r;
    EXPECT_EQ(machine.attrAt(0, 0), 0x07);
    EXPECT_EQ(machine.attrAt(24, 79), 0x07);
    EXPECT_EQ(k->WorkCursor.row, 0);
    EXPECT_EQ(k->WorkCursor.col, 0);
    // No later step ran: no survey (verify, video mode), no file, no click.
    EXPECT_TRUE(machine.records.verify);
    EXPECT_TRUE(machine.records.modeSets.empty());
    EXPECT_TRUE(machine.records.fileCalls.empty());
    EXPECT_EQ(machine.records.port61Writes, std::vector<uint8_t>{0x31});
    EXPECT_EQ(machine.byteAt(pc::BiosDataSeg, pc::KeyboardFlagsOff), 0x40);
}

TEST_F(Run, AsksDosToKeepTheProgramsParagraphs) {
    vpc::VirtualPc machine{config};
    uint16_t paragraphs = 0;
    vpc::run(machine, "", [&] {
        paragraphs = pc::programParagraphs();
        pc::dosExit(0);
    });
    config.faults.calls.push_back({0x4A, 1, 7});
    vpc::VirtualPc failing{config};
    EXPECT_EQ(vpc::run(failing, "", [&] { bench::kolvexMain(*k); }).level, 7);
    EXPECT_EQ(failing.records.resizeParagraphs, std::optional<uint16_t>(paragraphs));
}

// Escape bypasses the title (and so the report); the second key answers the
// closing prompt. The run then ends normally with level 0.
TEST_F(Run, ClosingPromptClickAndOneKeyThenLevelZero) {
    WatchedKeys keys;
    keys.k = k.get();
    keys.keys = {0x1B, ' '};
    config.devices = &keys;
    config.port61 = 0x30;
    vpc::VirtualPc machine{config};

    const auto result = vpc::run(machine, "", [&] { bench::kolvexMain(*k); });

    EXPECT_EQ(result.level, 0);
    EXPECT_FALSE(result.inputEnded);
    EXPECT_EQ(machine.records.exitLevel, 0);
    EXPECT_TRUE(machine.records.hookCalls.empty());
    EXPECT_TRUE(keys.keys.empty());  // both keys read, no more

    // At the last key read the prompt stood just before the cursor, at the
    // place WorkCursor named, and after it the start click alone sounded.
    ASSERT_FALSE(keys.seen.empty());
    const auto& last = keys.seen.back();
    EXPECT_EQ(last.beforeCursor, Prompt);
    const int promptAt = last.cursor.row * 80 + last.cursor.col - PromptLength;
    EXPECT_EQ(promptAt, last.workCursor.row * 80 + last.workCursor.col);
    ASSERT_EQ(last.portWritesSinceOutput, 144u);
    EXPECT_EQ(last.waitsSinceOutput, 0u);
    for (size_t i = 0; i < 144; ++i) {
        const uint8_t w = machine.records.port61Writes[last.portWrites - 144 + i];
        EXPECT_EQ(w & 0x03, i % 2 == 0 ? 0x02 : 0x00) << i;
        EXPECT_EQ(w & 0xFC, 0x30) << i;
    }
    // After the key only terminate's write: speaker off, gate on.
    ASSERT_EQ(machine.records.port61Writes.size(), last.portWrites + 1);
    EXPECT_EQ(machine.records.port61Writes.back(), 0x31);
}

// A record that cannot be written: the closing prompt follows the writing
// message on the message row, the click sounds and the key is waited for,
// so the figures can still be read; then the run ends with the write's
// level, the hook naming the report. Input that ends in that wait ends it as
// a key would, with the same level.
TEST_F(Run, UnwrittenRecordStillShowsThePromptAndWaitsForItsKey) {
    // The disk tests' two files grow the drive by this much in all.
    constexpr uint64_t TestFileBytes = 31 * 32768 + 61 * 32768;
    struct Case {
        const char* name;
        int level;
        bool keyGiven;  // a key for the wait, else the keys end after Enter
    };
    const Case cases[] = {
        {"read-only", 5, true},  {"read-only", 5, false}, {"full", 103, true},
        {"full", 103, false},    {"close", 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.keyGiven ? ", key given" : ", keys end"));
        drive.clear();
        vpc::Config cfg = config;
        if (std::string(c.name) == "read-only") {
            testsupport::writeBytes(drive / "KOLVEX.RPT", "kept");
            std::filesystem::permissions(drive / "KOLVEX.RPT", std::filesystem::perms::owner_read);
        } else if (std::string(c.name) == "full") {
            cfg.faults.driveRoom['C'] = TestFileBytes + 600;
        } else {
            cfg.faults.calls.push_back({0x3E, 5, pc::DosError::InvalidHandle});  // after the test file's four
        }
        WatchedKeys keys;
        auto mem2 = std::make_unique<bench::KolvexMemory>();
        auto state = std::make_unique<bench::Kolvex>(*mem2);
        keys.k = state.get();
        keys.keys = {'T', '\r'};
        if (c.keyGiven) keys.keys.push_back(' ');
        cfg.devices = &keys;
        cfg.port61 = 0x30;
        vpc::VirtualPc machine{cfg};

        const auto result = vpc::run(machine, "", [&] { bench::kolvexMain(*state); });

        EXPECT_EQ(result.level, c.level);
        EXPECT_FALSE(result.inputEnded);
        EXPECT_EQ(machine.records.exitLevel, c.level);
        ASSERT_EQ(machine.records.hookCalls.size(), 1u);
        EXPECT_EQ(machine.records.hookCalls[0].level, c.level);
        EXPECT_EQ(machine.records.hookCalls[0].fileName, std::optional<std::string>("Kolvex.Rpt"));
        EXPECT_TRUE(keys.keys.empty());
        // Title, Enter, then the closing wait: the last key read, at the
        // prompt after the writing message, after the click alone.
        ASSERT_EQ(keys.seen.size(), 3u);
        const auto& last = keys.seen.back();
        EXPECT_EQ(last.cursor.row, 23);
        EXPECT_EQ(last.beforeCursor, Prompt);
        EXPECT_EQ(last.cursorRow.substr(1, 47 + PromptLength),
                  std::string("\x10 Writing Benchmark results to C:Kolvex.Rpt ...") + Prompt);
        EXPECT_EQ(last.portWritesSinceOutput, 144u);
        char line[40];
        std::snprintf(line, sizeof line, "Kolvex termination Level %3d", c.level);
        EXPECT_EQ(machine.rowText(1).substr(0, 28), line);
        if (std::string(c.name) == "read-only") EXPECT_EQ(testsupport::readBytes(drive / "KOLVEX.RPT"), "kept");
        if (std::string(c.name) == "full") EXPECT_EQ(testsupport::readBytes(drive / "KOLVEX.RPT").size(), 600u);
    }
}

// Three runs in one DOS session. Each sets mode 3 with its memory kept
// (83h) and gives the screen back; each later run must still find mode 3,
// save the screen and give it back, its termination line below where the
// cursor stood.
TEST_F(Run, EachOfThreeRunsInOneSessionGivesBackTheScreenItFound) {
    config.cursor = {10, 5};
    vpc::VirtualPc machine{config};
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            machine.setCell(row, col, static_cast<uint8_t>('a' + (row + col) % 26), static_cast<uint8_t>(0x10 + row));
        }
    }
    for (int runNo = 1; runNo <= 3; ++runNo) {
        SCOPED_TRACE(runNo);
        std::vector<std::string> before;
        std::vector<uint8_t> beforeAttrs;
        for (int row = 0; row < 25; ++row) {
            before.push_back(machine.rowText(row));
            for (int col = 0; col < 80; ++col) beforeAttrs.push_back(machine.attrAt(row, col));
        }
        const pc::CellPos at = machine.cursor();
        machine.config().keys = {0x1B, ' '};  // bypass the title, answer the prompt

        auto run = vpc::runKolvex(machine, "");

        EXPECT_EQ(run.result.level, 0);
        EXPECT_TRUE(run.state->ScreenSaved);
        // CR LF, the line, CR LF: the line on the next row from column 0,
        // attributes as they were, and the cursor at the start of the row
        // after it.
        const int lineRow = at.row + 1;
        const std::string line = "Kolvex termination Level   0";
        for (int row = 0; row < 25; ++row) {
            std::string expected = before[row];
            if (row == lineRow) expected.replace(0, line.size(), line);
            EXPECT_EQ(machine.rowText(row), expected) << "row " << row;
            for (int col = 0; col < 80; ++col) {
                ASSERT_EQ(machine.attrAt(row, col), beforeAttrs[row * 80 + col]) << row << "," << col;
            }
        }
        EXPECT_EQ(machine.cursor().row, lineRow + 1);
        EXPECT_EQ(machine.cursor().col, 0);
    }
    EXPECT_EQ(machine.records.modeSets, (std::vector<uint8_t>{0x83, 0x83, 0x83}));
}

// The survey sets mode 3 keeping video memory (83h), and INT 10h 0Fh tells
// 83h until the next mode set: every way out through terminate clears the
// BIOS's flag, so that 0Fh tells 03h after the run and a shell that sets
// the mode it is told (MS-DOS 4's CLS) clears the screen. The flag is set
// before each run, as an earlier program may leave it. A run that DOS ends
// itself (Ctrl-C) passes no exit path of Kolvex and keeps it.
TEST(RunEnd, BiosTellsModeThreeAfterEveryWayOut) {
    const testsupport::ScratchDir dir("kolvex_mode_after");
    struct Case {
        const char* what;
        std::function<void(vpc::Config&)> prepare;
        uint8_t level;
        uint8_t modeAfter;
    };
    const auto keys = [](std::deque<uint8_t> k, bool fromFile = false) {
        return [=](vpc::Config& c) {
            c.keys = k;
            c.keysFromFile = fromFile;
        };
    };
    const Case cases[] = {
        {"title bypassed", keys({0x1B, ' '}), 0, 0x03},
        {"record written", keys({'T', '\r', ' '}), 0, 0x03},
        {"DOS too old", [](vpc::Config& c) { c.dosMajor = 5; }, 99, 0x03},
        {"memory resize fails", [](vpc::Config& c) { c.faults.calls.push_back({0x4A, 1, 8}); }, 8, 0x03},
        {"create of the test file denied", [](vpc::Config& c) { c.faults.calls.push_back({0x3C, 1, 5}); }, 5, 0x03},
        {"disk full", [](vpc::Config& c) { c.faults.driveRoom['C'] = 100000; }, 103, 0x03},
        {"test file read back short", [](vpc::Config& c) { c.faults.shortReads.push_back({10, 100}); }, 109, 0x03},
        {"record write fails", [](vpc::Config& c) { c.faults.calls.push_back({0x40, 2100, 29}); }, 29, 0x03},
        {"key file ends in the title", keys({'T'}, true), 255, 0x03},
        {"key file ends at the closing key", keys({'T', '\r'}, true), 255, 0x03},
        {"Ctrl-C, DOS ends the run", keys({0x03}), 255, 0x83},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.clear();
        vpc::Config config;
        config.drives['C'] = dir.path();
        config.keys = {'T', '\r', ' '};
        c.prepare(config);
        vpc::VirtualPc machine(config);
        machine.byteAt(pc::BiosDataSeg, pc::VideoControlOff) |= pc::VideoMemoryKept;
        const vpc::KolvexRun run = vpc::runKolvex(machine, "");
        EXPECT_EQ(run.result.level, c.level);
        const vpc::CurrentScope scope(machine);
        EXPECT_EQ(pc::biosGetMode(), c.modeAfter);
    }

    // A full frame stack ends the run through the library's exit path.
    vpc::VirtualPc machine{vpc::Config{}};
    machine.byteAt(pc::BiosDataSeg, pc::VideoControlOff) |= pc::VideoMemoryKept;
    bench::KolvexMemory memory{};
    bench::Kolvex k(memory);
    const vpc::RunResult result = vpc::run(machine, "", [&] {
        for (int i = 0; i < lib::FrameCount; ++i) lib::pushFrame(k.rt, 1);
        lib::wordToDigits(k.rt, 42);
    });
    EXPECT_EQ(result.level, lib::LevelFrameStackFull);
    const vpc::CurrentScope scope(machine);
    EXPECT_EQ(pc::biosGetMode(), 0x03);
}

// Standard input redirected from a file that ends before the run has its
// keys: no key will come (DOS's 08h returns at once or waits for ever), so
// the run ends through terminate with 255, its line on the screen it gave
// back; at the closing key after a record that could not be written it
// ends with the write's level. A file that holds every key is read to its
// last. At the console the end of the scripted keys is the virtual PC's
// break, as before: there DOS waits for a key.
TEST_F(Run, KeyFileThatEndsEarlyEndsTheRunThroughItsEnd) {
    struct Case {
        const char* what;
        std::string keys;
        bool fromFile;
        bool reportReadOnly;
        uint8_t level;
        bool recordWritten;
    };
    const Case cases[] = {
        {"empty file", "", true, false, 255, false},
        {"ends inside the title", "Early", true, false, 255, false},
        {"ends after Enter", "Early\r", true, false, 255, true},
        {"ends after Enter, report read-only", "Early\r", true, true, 5, false},
        {"every key", "Early\r ", true, false, 0, true},
        {"Esc and its key", "\x1B ", true, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drive.clear();
        if (c.reportReadOnly) {
            testsupport::writeBytes(drive / "KOLVEX.RPT", "kept");
            std::filesystem::permissions(drive / "KOLVEX.RPT", std::filesystem::perms::owner_read);
        }
        vpc::Config cfg = config;
        cfg.keys.assign(c.keys.begin(), c.keys.end());
        cfg.keysFromFile = c.fromFile;
        vpc::VirtualPc machine{cfg};

        const vpc::KolvexRun run = vpc::runKolvex(machine, "");

        EXPECT_EQ(run.result.level, c.level);
        EXPECT_FALSE(run.result.inputEnded);
        EXPECT_EQ(machine.records.exitLevel, c.level);
        char line[40];
        std::snprintf(line, sizeof line, "Kolvex termination Level %3d", c.level);
        EXPECT_EQ(machine.rowText(1).substr(0, 28), line);
        EXPECT_EQ(std::filesystem::exists(drive / "KOLVEX.RPT") && !c.reportReadOnly, c.recordWritten);
        if (c.recordWritten) EXPECT_EQ(std::filesystem::file_size(drive / "KOLVEX.RPT"), 12u + 2052u);
        if (c.reportReadOnly) EXPECT_EQ(testsupport::readBytes(drive / "KOLVEX.RPT"), "kept");
    }

    config.keys = {'E', 'a'};
    vpc::VirtualPc console{config};
    const vpc::KolvexRun run = vpc::runKolvex(console, "");
    EXPECT_TRUE(run.result.inputEnded);
    EXPECT_EQ(run.result.level, config.inputEndLevel);
}

TEST(StartSignal, ThreeBurstsOfTwentyFourPulsesOnPort61h) {
    for (uint8_t port61 : {uint8_t{0x30}, uint8_t{0x33}, uint8_t{0xFD}}) {
        SCOPED_TRACE(int(port61));
        vpc::Config config;
        config.port61 = port61;
        vpc::VirtualPc machine{config};
        vpc::run(machine, "", [] {
            bench::startSignal();
            pc::dosExit(0);
        });
        std::vector<uint8_t> expected;
        for (int i = 0; i < 3 * 24; ++i) {
            expected.push_back((port61 & 0xFC) | 0x02);
            expected.push_back(port61 & 0xFC);
        }
        EXPECT_EQ(machine.records.port61Writes, expected);
        EXPECT_TRUE(machine.records.biosWaits.empty());  // bare loops, no timer
    }
}

}  // namespace
