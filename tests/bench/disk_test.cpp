// The disk tests on the virtual PC: the DOS calls they make, the data they
// write, the figures they show and how they end on a failure.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/kolvex.h"
#include "bench/result_lines.h"
#include "measure_fixture.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/support/click_clock.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ClickClock;
using measure::KolvexTest;
using measure::resultLine;
using measure::TestHostName;
using measure::TestPath;

// One pass over these seven blocks moves 32768 bytes, so 31 passes make the algorithm file of
// 1015808 bytes. The order matters, because the expected call list and the expected file contents
// are both built from it.
constexpr uint16_t Sequence[] = {4096, 8192, 1024, 1024, 1024, 1024, 16384};
constexpr uint32_t Pattern = 0xAAE7CCFF;

// One step of the expected call trace. The count is compared only for reads, writes, opens and
// seeks; for the other functions it stays 0 as a filler.
struct Expected {
    uint8_t function;
    uint16_t count;  // read and write sizes, open access, seek method
};

// Builds the whole successful run, 784 calls in order: 657 for the algorithm file (three rounds of
// 31 x 7 = 217 transfers and six single calls), then 127 for the buffered file (two rounds of 61
// transfers and five single calls).
std::vector<Expected> expectedCalls() {
    std::vector<Expected> calls;
    auto passes = [&](uint8_t function) {
        for (int pass = 0; pass < 31; ++pass)
            for (uint16_t block : Sequence) calls.push_back({function, block});
    };
    calls.push_back({0x3C, 0});
    passes(0x40);
    calls.push_back({0x3E, 0});
    // One open serves both read rounds. The 0 here is read access, and the 0 of the seek between
    // the rounds is the method that counts from the start of the file.
    calls.push_back({0x3D, 0});
    passes(0x3F);
    calls.push_back({0x42, 0});
    passes(0x3F);
    calls.push_back({0x3E, 0});
    calls.push_back({0x41, 0});
    calls.push_back({0x3C, 0});
    // 61 blocks of 32768 bytes give the buffered file its 1998848 bytes.
    for (int block = 0; block < 61; ++block) calls.push_back({0x40, 32768});
    calls.push_back({0x3E, 0});
    calls.push_back({0x3D, 0});
    for (int block = 0; block < 61; ++block) calls.push_back({0x3F, 32768});
    calls.push_back({0x3E, 0});
    calls.push_back({0x41, 0});
    return calls;
}

bool namesFile(uint8_t function) { return function == 0x3C || function == 0x3D || function == 0x41; }
bool countsBytes(uint8_t function) { return function == 0x3F || function == 0x40; }

// The count is reduced first and 0 handled apart, since shifting a 32-bit value by 32 is undefined
// in C++.
uint32_t rotl(uint32_t value, unsigned bits) {
    bits %= 32;
    return bits == 0 ? value : (value << bits) | (value >> (32 - bits));
}

// The index counts 4-byte words, not bytes, and is not checked: the caller must keep 4 * index + 4
// within the string.
uint32_t wordAt(const std::string& bytes, size_t index) {
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + 4 * index, 4);  // stored little-endian
    return word;
}

class DiskTest : public KolvexTest {};

TEST_F(DiskTest, BlockSequenceFiguresAndSumsOfTheSixLines) {
    // Lines 1, 2, 4 and 5 take 10, 30, 20 and 10 ticks.
    ClickClock clock{{8, 28, 18, 8}};
    clock.install(config);
    const vpc::RunResult result = run(bench::runDiskTests);
    // No exit level is recorded because the program returns by itself instead of ending through
    // DOS function 4Ch.
    EXPECT_FALSE(pc->records.exitLevel.has_value());
    EXPECT_EQ(result.level, 0);
    EXPECT_TRUE(pc->records.hookCalls.empty());

    const std::vector<Expected> expected = expectedCalls();
    ASSERT_EQ(pc->records.fileCalls.size(), expected.size());
    uint16_t handle = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const vpc::FileCall& call = pc->records.fileCalls[i];
        SCOPED_TRACE("call " + std::to_string(i));
        EXPECT_EQ(call.function, expected[i].function);
        EXPECT_FALSE(call.carry);
        if (namesFile(call.function)) EXPECT_EQ(call.path, TestPath);
        // The handle is taken from AX of the latest create or open, so each later close, read,
        // write or seek is held to the file opened last.
        if (call.function == 0x3C || call.function == 0x3D) handle = call.ax;
        if (call.function == 0x3D || call.function == 0x42 || countsBytes(call.function))
            EXPECT_EQ(call.count, expected[i].count);
        if (countsBytes(call.function)) EXPECT_EQ(call.ax, expected[i].count);
        if (!namesFile(call.function)) EXPECT_EQ(call.handle, handle);
    }

    EXPECT_EQ(cells(6, 10, 66), resultLine(bench::AlgorithmWrite, "    1,820"));
    EXPECT_EQ(cells(5, 10, 66), resultLine(bench::AlgorithmRead, "    1,213"));
    EXPECT_EQ(cells(7, 10, 66), resultLine(bench::AlgorithmComposite, "    1,365"));
    EXPECT_EQ(cells(10, 10, 66), resultLine(bench::BufferedWrite, "    1,820"));
    EXPECT_EQ(cells(9, 10, 66), resultLine(bench::BufferedRead, "    3,640"));
    EXPECT_EQ(cells(11, 10, 66), resultLine(bench::BufferedComposite, "    2,426"));
    EXPECT_EQ(k->GroupTicks, 30u);
    EXPECT_EQ(k->TotalTicks, 70u);
    // Lines 3 and 6 click nowhere: four clicks in all.
    EXPECT_EQ(clock.clicks, 4u);
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_EQ(k->CurrentFileName, k->TestPath);
}

TEST_F(DiskTest, VaryingPatternIsWrittenFromTheBufferStartAndTheConstantOneStays) {
    // An older, longer test file is emptied by the create.
    testsupport::writeBytes(dir / TestHostName, std::string(3000000, 'x'));
    config.ticks.start = 0x5A3C;
    ClickClock clock;
    std::string varying, firstFile, secondFile;
    clock.atClick = [&](vpc::VirtualPc&, size_t click) {
        if (click == 0) {
            varying.assign(reinterpret_cast<const char*>(k->mem.TransferBuffer), bench::BufferSize);
            firstFile = *fileBytes(TestHostName);
        }
        if (click == 2) secondFile = *fileBytes(TestHostName);
    };
    clock.install(config);
    run(bench::runDiskTests);
    ASSERT_FALSE(pc->records.exitLevel.has_value());
    ASSERT_EQ(varying.size(), 32768u);
    // The loop below takes read k for word k, so it needs one recorded tick read for each of the
    // 8192 words.
    ASSERT_GE(clock.readValues.size(), 8192u);

    // Word k: the low half of a fresh tick read in W's low half, shifted left
    // by (8192 - k) mod 32, the word's offset in the low half, then P, which
    // rotates left by 3 from word to word.
    const uint16_t base = static_cast<uint16_t>(wordAt(varying, 0) ^ Pattern);
    // Starts at 1 because each word takes its high half from the stored word before it. Word 1
    // shifts by 31, which leaves only the lowest tick bit, now at bit 31; word 32 shifts by 0 and
    // keeps the previous high half whole.
    for (size_t word = 1; word < 8192; ++word) {
        const uint32_t p = rotl(Pattern, static_cast<unsigned>(3 * word));
        uint32_t w = (wordAt(varying, word - 1) & 0xFFFF0000u) | (clock.readValues[word] & 0xFFFFu);
        w <<= (8192 - word) % 32;
        // The shifted low half is thrown away for the offset, so tick bits survive only where the
        // shift carried them into the high half. The cast keeps the offset to 16 bits.
        w = (w & 0xFFFF0000u) | static_cast<uint16_t>(base + 4 * word);
        ASSERT_EQ(wordAt(varying, word), w ^ p) << "word " << word;
    }
    // Every request starts at the buffer's start: each pass writes its
    // first 4096, 8192, 1024 (four times) and 16384 bytes.
    std::string pass;
    for (uint16_t block : Sequence) pass += varying.substr(0, block);
    std::string algorithmFile;
    for (int i = 0; i < 31; ++i) algorithmFile += pass;
    ASSERT_EQ(firstFile.size(), 1015808u);
    EXPECT_TRUE(firstFile == algorithmFile);

    // The bytes of Pattern, lowest first, as the little-endian machine stores them.
    const std::string constant("\xFF\xCC\xE7\xAA", 4);
    std::string block;
    for (int i = 0; i < 8192; ++i) block += constant;
    ASSERT_EQ(secondFile.size(), 1998848u);
    for (int i = 0; i < 61; ++i)
        ASSERT_TRUE(secondFile.compare(32768u * i, 32768, block) == 0) << "block " << i;
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(k->mem.TransferBuffer), 32768) == block);
}

TEST_F(DiskTest, DriveWithRoomForTheAlgorithmFileOnlyEndsInLineFour) {
    // The drive fills after 1500000 bytes: the algorithm file fits, the
    // buffered one then finds 484192 bytes of room.
    config.faults.driveRoom['C'] = 1500000;
    ClickClock clock;
    clock.install(config);
    run(bench::runDiskTests);
    EXPECT_EQ(pc->records.exitLevel, std::optional<uint8_t>(103));
    EXPECT_EQ(k->ErrorLevel, 103);
    expectOneHook(103, TestPath);
    // Lines 1 to 3 done and their file deleted; line 4 ran out of room.
    ASSERT_FALSE(pc->records.fileCalls.empty());
    const vpc::FileCall& last = pc->records.fileCalls.back();
    EXPECT_EQ(last.function, 0x40);
    EXPECT_EQ(last.count, 32768);
    EXPECT_LT(last.ax, 32768);
    unsigned deletes = 0, creates = 0;
    for (const vpc::FileCall& call : pc->records.fileCalls) {
        deletes += call.function == 0x41;
        creates += call.function == 0x3C;
    }
    EXPECT_EQ(deletes, 1u);
    EXPECT_EQ(creates, 2u);
    // Clicks of lines 1, 2 and 4 (the last with no end edge after it), then
    // the exit's one write that turns the speaker off.
    EXPECT_EQ(clock.clicks, 2u);
    EXPECT_EQ(pc->records.port61Writes.size(), 3u * 3 * 24 * 2 + 1);
    const auto left = fileBytes(TestHostName);
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->size(), 1500000u - 1015808u);
}

TEST_F(DiskTest, ReadOnlyTestFileRefusesTheCreate) {
    testsupport::writeBytes(dir / TestHostName, "kept");
    fs::permissions(dir / TestHostName, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    run(bench::runDiskTests);
    EXPECT_EQ(pc->records.exitLevel, std::optional<uint8_t>(5));
    expectOneHook(5, TestPath);
    // The refused create is the only call: nothing is closed or deleted after it.
    ASSERT_EQ(pc->records.fileCalls.size(), 1u);
    EXPECT_EQ(pc->records.fileCalls[0].function, 0x3C);
    EXPECT_TRUE(pc->records.fileCalls[0].carry);
    EXPECT_EQ(fileBytes(TestHostName), std::optional<std::string>("kept"));
}

TEST_F(DiskTest, ShortReadEndsWithOneHundredNineAndLeavesTheFile) {
    // The tenth read is the third of the second pass, which asks for 1024 bytes and gets 100. A
    // short count is not a DOS error, so the program has to find it by comparing counts.
    config.faults.shortReads.push_back({10, 100});
    run(bench::runDiskTests);
    EXPECT_EQ(pc->records.exitLevel, std::optional<uint8_t>(109));
    expectOneHook(109, TestPath);
    const vpc::FileCall& last = pc->records.fileCalls.back();
    EXPECT_EQ(last.function, 0x3F);
    EXPECT_EQ(last.ax, 100);
    const auto left = fileBytes(TestHostName);
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->size(), 1015808u);
}

TEST_F(DiskTest, FailingDosCallPassesItsCodeAndClosesOrDeletesNothing) {
    struct Case {
        uint8_t function;
        unsigned occurrence;
        uint16_t code;
        bool fileLeft;
    };
    // Occurrences count from 1 over both files, so close 4 is the one after the buffered reads.
    // Read 300 comes after the seek, as the first round has 217. The last field follows from the
    // point reached: create 2 comes after the first delete and leaves no file, while a refused
    // delete leaves its file there.
    const Case cases[] = {
        {0x3C, 1, pc::DosError::PathNotFound, false},
        {0x40, 5, pc::DosError::AccessDenied, true},
        {0x3E, 1, pc::DosError::InvalidHandle, true},
        {0x3D, 1, pc::DosError::TooManyOpenFiles, true},
        {0x42, 1, pc::DosError::InvalidHandle, true},
        {0x3F, 300, pc::DosError::AccessDenied, true},
        {0x41, 1, pc::DosError::AccessDenied, true},
        {0x3C, 2, pc::DosError::TooManyOpenFiles, false},
        {0x3D, 2, pc::DosError::FileNotFound, true},
        {0x3E, 4, pc::DosError::InvalidHandle, true},
        {0x41, 2, pc::DosError::AccessDenied, true},
        // A code whose high byte is set: only the low byte is the level.
        {0x40, 1, 0x0105, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.function) + " #" + std::to_string(c.occurrence));
        dir.clear();
        config.faults.calls = {{c.function, c.occurrence, c.code}};
        freshState();
        run(bench::runDiskTests);
        const uint8_t level = static_cast<uint8_t>(c.code);
        EXPECT_EQ(pc->records.exitLevel, std::optional<uint8_t>(level));
        expectOneHook(level, TestPath);
        ASSERT_FALSE(pc->records.fileCalls.empty());
        unsigned seen = 0;
        for (const vpc::FileCall& call : pc->records.fileCalls) seen += call.function == c.function;
        EXPECT_EQ(pc->records.fileCalls.back().function, c.function);
        EXPECT_TRUE(pc->records.fileCalls.back().carry);
        // With the failing call also last in the list, this shows that the program neither repeats
        // it nor makes a closing or deleting call afterwards. The count holds only if each case
        // starts with empty records.
        EXPECT_EQ(seen, c.occurrence);
        EXPECT_EQ(fs::exists(dir / TestHostName), c.fileLeft);
    }
}

}  // namespace
