// The virtual PC's machine: memory at start, ticks, block moves, BIOS calls,
// ports and the run of a program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <numeric>
#include <thread>

#include "platform/pc.h"
#include "platform/virtual/hardware.h"
#include "platform/virtual/virtual_pc.h"

namespace {

using vpc::VirtualPc;

// The settings are checked by two routes, as bytes in the BIOS data area and through the BIOS
// calls that report the same facts, so the two views must agree.
TEST(VirtualMachine, MemoryAtStartFollowsTheConfiguration) {
    vpc::Config config;
    config.keyboardFlags = 0x0220;
    config.videoMode = 7;
    config.columns = 80;
    config.regenSize = 0x1F40;
    config.activePage = 2;
    config.modelByte = 0xF8;
    config.equipment = 0x4423;
    config.ticks.start = 0x12345;
    config.cursor = {5, 9};
    VirtualPc pc{config};
    // The program body captures nothing: the pc:: functions reach this machine because run makes
    // it the current one while the body executes. The empty string is the command tail.
    vpc::run(pc, "", [] {
        EXPECT_EQ(pc::peek16(pc::BiosDataSeg, pc::KeyboardFlagsOff), 0x0220);
        EXPECT_EQ(pc::peek8(pc::BiosDataSeg, pc::VideoModeOff), 7);
        EXPECT_EQ(pc::peek16(pc::BiosDataSeg, pc::ColumnsOff), 80);
        EXPECT_EQ(pc::peek16(pc::BiosDataSeg, pc::RegenSizeOff), 0x1F40);
        EXPECT_EQ(pc::peek8(pc::BiosDataSeg, pc::ActivePageOff), 2);
        EXPECT_EQ(pc::peek32(pc::BiosDataSeg, pc::TickCountOff), 0x12345u);
        EXPECT_EQ(pc::peek8(pc::RomSeg, pc::ModelByteOff), 0xF8);
        EXPECT_EQ(pc::biosEquipment(), 0x4423);
        EXPECT_EQ(pc::biosGetMode(), 7);
        EXPECT_EQ(pc::biosGetCursor().row, 5);
        EXPECT_EQ(pc::biosGetCursor().col, 9);
        // Every cell of the colour text memory is a blank in 07h.
        for (uint16_t off = 0; off < 0x8000; off += 2) ASSERT_EQ(pc::peek16(pc::ColourTextSeg, off), 0x0720) << off;
        // The same bytes by segment and offset or by linear address.
        pc::poke16(pc::MonoTextSeg, 0x8010, 0xBEEF);
        // B000:8010 is linear B0000h + 8010h = B8010h, and B801:0000 gives the same address, so
        // the word must read back through either pair.
        EXPECT_EQ(pc::peek16(pc::ColourTextSeg + 1, 0x0000), 0xBEEF);
    });
    // Linear B8010h is 10h bytes into colour text memory, which is cell 8 of row 0. The word BEEFh
    // is stored low byte first, so EFh is the character and BEh the attribute.
    EXPECT_EQ(pc.charAt(0, 8), 0xEF);
    EXPECT_EQ(pc.attrAt(0, 8), 0xBE);
    EXPECT_EQ(*pc.tickWord(), 0x12345u);
}

// A read hands back the count first and advances it afterwards. From three below the day's length
// in steps of 2, the third value would be one past that length and so becomes 1.
TEST(VirtualMachine, ScriptedTicksAdvancePerReadAndWrapAtMidnight) {
    vpc::Config config;
    config.ticks.start = pc::TicksPerDay - 3;
    config.ticks.advancePerRead = 2;
    VirtualPc pc{config};
    std::vector<uint32_t> reads;
    vpc::run(pc, "", [&] {
        for (int i = 0; i < 4; ++i) reads.push_back(pc::readTickCount());
    });
    EXPECT_EQ(reads, (std::vector<uint32_t>{pc::TicksPerDay - 3, pc::TicksPerDay - 1, 1, 3}));
    // The fourth read returned 3 and then moved the count on by 2, which leaves 5 behind.
    EXPECT_EQ(pc.tickCount(), 5u);
}

TEST(VirtualMachine, OnReadRunsBeforeEachRead) {
    vpc::Config config;
    // With no step of its own the count moves only through onRead, so the values read below are
    // exactly what the callback set.
    config.ticks.advancePerRead = 0;
    int calls = 0;
    // The callback holds a reference to calls, so calls has to outlive the runs of the machine
    // that uses this configuration.
    config.ticks.onRead = [&calls](VirtualPc& pc) {
        ++calls;
        pc.setTickCount(100 * calls);
    };
    VirtualPc pc{config};
    vpc::run(pc, "", [] {
        EXPECT_EQ(pc::readTickCount(), 100u);
        EXPECT_EQ(pc::readTickCount(), 200u);
        // A plain look at the word moves nothing.
        EXPECT_EQ(pc::peek32(pc::BiosDataSeg, pc::TickCountOff), 200u);
    });
    // Two calls for two readTickCount calls: the peek32 of the same word did not run the callback.
    EXPECT_EQ(calls, 2);
}

// The timer thread counts while a program runs and stops when it ends; the
// count restarts at midnight.
TEST(VirtualMachine, TimerTicksWhileTheProgramRuns) {
    vpc::Config config;
    config.ticks.mode = vpc::TickSource::Mode::Timer;
    config.ticks.period = std::chrono::microseconds(200);
    // Starting on the last count of the day makes the first tick cross midnight, so the wrap is
    // tested without a long wait.
    config.ticks.start = pc::TicksPerDay - 1;
    VirtualPc pc{config};
    uint32_t seen = 0;
    vpc::run(pc, "", [&] {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The loop goes on while the count is still at the top, or has wrapped but not yet reached
        // 5. Leaving it therefore proves both the wrap and several ticks after it.
        while ((seen = pc::readTickCount()) >= pc::TicksPerDay - 1 || seen < 5) {
            // The deadline keeps a stuck timer from hanging the test. ASSERT_LT returns from the
            // lambda only, so the checks after the run are still carried out.
            ASSERT_LT(std::chrono::steady_clock::now(), until);
            std::this_thread::yield();
        }
    });
    EXPECT_LT(seen, 1000u);  // came round through 0
    uint32_t after = pc.tickCount();
    // Five milliseconds is 25 periods of 200 microseconds, so a timer still counting would have
    // had ample time to change the value.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(pc.tickCount(), after);
}

// The last count of the day is 1800AFh: the tick after it gives 0, with no
// 1800B0h between them. A period of 30 ms lets the reader see every count.
TEST(VirtualMachine, TimerTopCountIsTheLastBeforeMidnight) {
    vpc::Config config;
    config.ticks.mode = vpc::TickSource::Mode::Timer;
    config.ticks.period = std::chrono::milliseconds(30);
    config.ticks.start = pc::TicksPerDay - 1;
    VirtualPc pc{config};
    std::vector<uint32_t> seen;
    vpc::run(pc, "", [&] {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The first read is stored before the loop because the loop condition looks at
        // seen.back(), which needs an element.
        seen.push_back(pc::readTickCount());
        // Any value at or above the top keeps the loop going, so a 1800B0h would be stored as an
        // extra entry and make the size 3 instead of 2.
        while (seen.back() >= pc::TicksPerDay - 1) {
            ASSERT_LT(std::chrono::steady_clock::now(), until);
            uint32_t now = pc::readTickCount();
            // Only changes are stored. The many reads within one 30 ms period add nothing, and the
            // vector's size is the number of distinct counts met in turn.
            if (now != seen.back()) seen.push_back(now);
            std::this_thread::yield();
        }
    });
    EXPECT_EQ(pc::TicksPerDay - 1, 0x1800AFu);
    // The count after the top is the restart at 0, or a tick past it when
    // this reader was held off; never 1800B0h in between.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], 0x1800AFu);
    EXPECT_LT(seen[1], 0x1800AFu);
}

TEST(VirtualMachine, HostClockKeepsTimeSinceMidnight) {
    vpc::Config config;
    config.ticks.mode = vpc::TickSource::Mode::HostClock;
    VirtualPc pc{config};
    uint32_t ticks = 0;
    pc::DosTime dosTime{};
    pc::DosDate dosDate{};
    vpc::run(pc, "", [&] {
        ticks = pc::readTickCount();
        dosTime = pc::dosGetTime();
        dosDate = pc::dosGetDate();
    });
    // The host's time is taken after the run, so it can be a little later than the three values
    // read inside; the comparisons below allow for that.
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    const int seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    // The PC timer runs at 1193182 Hz and ticks once every 65536 pulses, about 18.2 times a
    // second. One o'clock, 3600 seconds, thus comes to about 65543 ticks.
    double expected = seconds * 1193182.0 / 65536.0;
    // DOS's clock is the host's too.
    const int dosSeconds = dosTime.hour * 3600 + dosTime.minute * 60 + dosTime.second;
    // The second case is midnight passing between the looks: DOS at 23:59:59 is 86399, the host at
    // 00:00:01 is 1, and the difference is 86398.
    EXPECT_TRUE(std::abs(dosSeconds - seconds) <= 2 || std::abs(dosSeconds - seconds) >= 86398) << dosSeconds;
    EXPECT_EQ(dosDate.year, local.tm_year + 1900);
    EXPECT_LT(ticks, pc::TicksPerDay);
    // Two seconds of slack either way (and a midnight between the two looks).
    EXPECT_TRUE(std::abs(double(ticks) - expected) < 40 || std::abs(double(ticks) - expected) > pc::TicksPerDay - 40)
        << ticks << " vs " << expected;
}

// The last argument of a move counts units of the given width, not bytes: 5 units are 5, 10 or 20
// bytes. Each check also looks at a byte beyond the block, which must still be 0.
TEST(VirtualMachine, BlockMovesLandTheRightBytes) {
    VirtualPc pc{vpc::Config{}};
    alignas(4) uint8_t source[64];
    // The values run from 1 to 64, so no copied byte can be mistaken for untouched memory, which
    // is 0.
    std::iota(std::begin(source), std::end(source), uint8_t{1});
    vpc::run(pc, "", [&] {
        pc::moveNearToFar(pc::Width::Bits8, source, {pc::VideoWindowSeg, 0}, 5);
        pc::moveNearToFar(pc::Width::Bits16, source, {pc::VideoWindowSeg, 0x100}, 5);
        pc::moveNearToFar(pc::Width::Bits32, source, {pc::VideoWindowSeg, 0x201}, 5);  // odd offsets work too
        pc::moveFarToFar(pc::Width::Bits32, {pc::VideoWindowSeg, 0x201}, pc::copyTarget(), 4);
        pc::moveFarToFar(pc::Width::Bits8, {pc::VideoWindowSeg, 0x100}, {pc::VideoWindowSeg, 0x300}, 7);
    });
    const uint8_t* mem = pc.memory();
    auto bytes = [&](uint32_t at, size_t n) { return std::vector<uint8_t>(mem + at, mem + at + n); };
    auto counted = [](uint8_t from, size_t n) {
        std::vector<uint8_t> v(n);
        std::iota(v.begin(), v.end(), from);
        return v;
    };
    EXPECT_EQ(bytes(vpc::linear(pc::VideoWindowSeg, 0), 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0}));
    EXPECT_EQ(bytes(vpc::linear(pc::VideoWindowSeg, 0x100), 11), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}));
    // The 32-bit move started at the odd offset 201h and covered 20 bytes, up to 214h. The bytes
    // on both sides, 200h and 215h, must be untouched.
    EXPECT_EQ(mem[vpc::linear(pc::VideoWindowSeg, 0x200)], 0);
    EXPECT_EQ(bytes(vpc::linear(pc::VideoWindowSeg, 0x201), 20), counted(1, 20));
    EXPECT_EQ(mem[vpc::linear(pc::VideoWindowSeg, 0x215)], 0);
    pc::FarPtr target{};
    // The far address is fetched inside a run because no machine is current outside one. Starting
    // this run also clears the block that the first run filled.
    vpc::run(pc, "", [&] { target = pc::copyTarget(); });
    EXPECT_EQ(bytes(vpc::linear(target.seg, target.off), 16), std::vector<uint8_t>(16, 0));  // a new run starts it at zero
    // Seven bytes were copied from 100h, so the eighth stays 0. This check comes after the second
    // run, which shows that a new run leaves video memory as it was.
    EXPECT_EQ(bytes(vpc::linear(pc::VideoWindowSeg, 0x300), 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 0}));
}

TEST(VirtualMachine, CopyTargetIsApartFromThePspAndTextMemory) {
    VirtualPc pc{vpc::Config{}};
    vpc::run(pc, "", [] {
        pc::FarPtr t = pc::copyTarget();
        // A real-mode address is the segment times 16 plus the offset; the comparisons need this
        // linear form because different pairs can name the same byte.
        uint32_t start = t.seg * 16u + t.off;
        uint32_t psp = pc::dosGetPsp() * 16u;
        EXPECT_GE(start, psp + 0x10000);  // beyond the program's own segment
        // The block is 8000h bytes long and has to end at or below A0000h, where conventional
        // memory stops and video memory begins.
        EXPECT_LE(start + 0x8000, 0xA0000u);
        // The whole block must also lie inside the paragraphs that the program owns, counted from
        // its PSP.
        EXPECT_LE(start + 0x8000, psp + pc::programParagraphs() * 16u);
        for (uint32_t i = 0; i < 0x8000; i += 0x1000) EXPECT_EQ(pc::peek8(t.seg, static_cast<uint16_t>(t.off + i)), 0);
    });
}

// What a colour adapter's BIOS leaves in the data area, for the screen
// heights the host picks; the terminal reads the cursor from there.
TEST(VirtualMachine, DataAreaAtStartIsAColourAdapters) {
    for (uint8_t rows : {uint8_t{25}, uint8_t{43}, uint8_t{50}}) {
        vpc::Config config;
        config.rows = rows;
        config.equipment = 0x4423;
        config.cursor = {4, 11};
        VirtualPc pc{config};
        vpc::run(pc, "", [rows] {
            EXPECT_EQ(pc::peek16(pc::BiosDataSeg, vpc::EquipmentOff), 0x4423);
            EXPECT_EQ(pc::peek16(pc::BiosDataSeg, vpc::MemorySizeOff), 640);
            EXPECT_EQ(pc::peek8(pc::BiosDataSeg, vpc::CursorColumnOff), 11);
            EXPECT_EQ(pc::peek8(pc::BiosDataSeg, vpc::CursorRowOff), 4);
            EXPECT_EQ(pc::peek8(pc::BiosDataSeg, vpc::CursorStartLineOff), 6);
            EXPECT_EQ(pc::peek8(pc::BiosDataSeg, vpc::CursorEndLineOff), 7);
            EXPECT_EQ(pc::peek16(pc::BiosDataSeg, vpc::CrtPortOff), vpc::ColourCrtPort);
            // The byte holds the number of the last row, so 25, 43 and 50 rows give 24, 42 and 49.
            EXPECT_EQ(pc::peek8(pc::BiosDataSeg, vpc::RowsLessOneOff), rows - 1);
            EXPECT_EQ(pc::peek16(pc::BiosDataSeg, vpc::CharHeightOff), 16);
            pc::biosSetCursorShape(0x20, 0);  // bit 5 of the start line hides it
            EXPECT_EQ(pc::peek8(pc::BiosDataSeg, vpc::CursorStartLineOff), 0x20);
            EXPECT_EQ(pc::peek8(pc::BiosDataSeg, vpc::CursorEndLineOff), 0);
            pc::biosSetCursor({9, 2});
            EXPECT_EQ(pc::peek8(pc::BiosDataSeg, vpc::CursorColumnOff), 2);
            EXPECT_EQ(pc::peek8(pc::BiosDataSeg, vpc::CursorRowOff), 9);
        });
    }
}

TEST(VirtualMachine, VideoModeSetsAndCursor) {
    VirtualPc pc{vpc::Config{}};
    // The cell is set before the run and must survive its start as well as the first mode set.
    pc.setCell(2, 2, 'k', 0x1F);
    vpc::run(pc, "", [] {
        pc::biosSetCursor({7, 3});
        // Bit 7 of the mode number asks the BIOS to keep the screen's contents. The mode itself is
        // 3, and that is what the data area's mode byte holds.
        pc::biosSetMode(0x83);
        EXPECT_EQ(pc::biosGetMode(), 0x83);  // bit 7 as the mode set gave it
        EXPECT_EQ(pc::peek8(pc::BiosDataSeg, pc::VideoModeOff), 3);
        pc::biosSetCursorShape(0, 13);
    });
    EXPECT_EQ(pc.charAt(2, 2), 'k');  // kept
    ASSERT_TRUE(pc.records.cursorShape.has_value());
    EXPECT_EQ(pc.records.cursorShape->start, 0);
    EXPECT_EQ(pc.records.cursorShape->end, 13);
    vpc::run(pc, "", [] {
        // Without bit 7 the same mode set clears the screen, so the cell turns into a blank with
        // attribute 07h.
        pc::biosSetMode(0x03);
        EXPECT_EQ(pc::biosGetMode(), 0x03);
    });
    EXPECT_EQ(pc.charAt(2, 2), ' ');
    EXPECT_EQ(pc.attrAt(2, 2), 0x07);
    // The list carries on from one run to the next and keeps the raw numbers, bit 7 included.
    EXPECT_EQ(pc.records.modeSets, (std::vector<uint8_t>{0x83, 0x03}));
}

TEST(VirtualMachine, CmosAndPort61) {
    vpc::Config config;
    config.cmos[pc::CmosExtendedLow] = 0x00;
    config.cmos[pc::CmosExtendedHigh] = 0x0C;
    config.port61 = 0x31;
    VirtualPc pc{config};
    auto cmos = [](uint8_t index) {
        // The index has to be written first: it selects which CMOS byte the data port then
        // returns.
        pc::portOut(pc::CmosIndexPort, index);
        return pc::portIn(pc::CmosDataPort);
    };
    vpc::run(pc, "", [&] {
        EXPECT_EQ(cmos(pc::CmosEquipment), 0x26);  // the default machine's
        EXPECT_EQ(cmos(pc::CmosExtendedHigh), 0x0C);
        EXPECT_EQ(cmos(0x80 | pc::CmosEquipment), 0x26);  // bit 7 (NMI off) is no part of the index
        EXPECT_EQ(pc::portIn(pc::SpeakerPort), 0x31);
        pc::portOut(pc::SpeakerPort, 0x32);
        EXPECT_EQ(pc::portIn(pc::SpeakerPort), 0x32);
        pc::portOut(pc::SpeakerPort, 0x30);
    });
    // Only writes are recorded, in order, so the starting value 31h does not appear.
    EXPECT_EQ(pc.records.port61Writes, (std::vector<uint8_t>{0x32, 0x30}));
    EXPECT_EQ(pc.port61(), 0x30);
    // The default differs from the 0Ch set above, so the value read in the run can only have come
    // from the configuration.
    EXPECT_EQ(vpc::Config{}.cmos[pc::CmosExtendedHigh], 0x3C);
}

TEST(VirtualMachine, RecordsHookCallsAndBiosWaits) {
    VirtualPc pc{vpc::Config{}};
    vpc::run(pc, "", [] {
        pc::biosWait(0, 100);
        pc::biosWait(0, 0x7530);
        // The trailing spaces of the file name are deliberate input: the record must keep them
        // untrimmed.
        pc::errorReportHook(103, "Kolvex.Exe", "C:\\$KX10B$  ");
        pc::errorReportHook(5, "Kolsnap.EXE", nullptr);
    });
    ASSERT_EQ(pc.records.biosWaits.size(), 2u);
    EXPECT_EQ(pc.records.biosWaits[1].high, 0);
    // The wait is passed as two 16-bit halves; 0 and 7530h together make 30000.
    EXPECT_EQ(pc.records.biosWaits[1].low, 0x7530);
    ASSERT_EQ(pc.records.hookCalls.size(), 2u);
    EXPECT_EQ(pc.records.hookCalls[0].level, 103);
    EXPECT_EQ(pc.records.hookCalls[0].programName, "Kolvex.Exe");
    EXPECT_EQ(pc.records.hookCalls[0].fileName, "C:\\$KX10B$  ");
    EXPECT_EQ(pc.records.hookCalls[1].programName, "Kolsnap.EXE");
    // A null file name is recorded as no value at all, distinct from an empty name.
    EXPECT_FALSE(pc.records.hookCalls[1].fileName.has_value());
}

TEST(VirtualMachine, RunPutsTheTailAndEndsWithTheExitLevel) {
    VirtualPc pc{vpc::Config{}};
    std::string seen;
    vpc::RunResult result = vpc::run(pc, " d:\\x", [&] {
        EXPECT_EQ(vpc::current(), &pc);
        pc::FarPtr dta = pc::dosGetDta();
        EXPECT_EQ(dta.seg, pc::dosGetPsp());
        // By DOS convention the transfer area starts at PSP:80h, the same place as the command
        // tail: a length byte, the text, then a carriage return.
        EXPECT_EQ(dta.off, 0x80);
        uint8_t length = pc::peek8(dta.seg, dta.off);
        // The bound is inclusive so that the carriage return, which the length leaves out, is read
        // too: length 5 gives 6 characters. The uint8_t counter ends because the length is at most
        // 126.
        for (uint8_t i = 0; i <= length; ++i) seen += static_cast<char>(pc::peek8(dta.seg, dta.off + 1 + i));
        EXPECT_FALSE(pc::dosResizeMemory(pc::dosGetPsp(), pc::programParagraphs()).carry);
        // dosExit leaves the program body for good and its argument becomes the run's level; the
        // failure on the next line fires only if it comes back.
        pc::dosExit(95);
        ADD_FAILURE() << "dosExit returned";
    });
    EXPECT_EQ(seen, " d:\\x\r");
    EXPECT_EQ(result.level, 95);
    EXPECT_FALSE(result.inputEnded);
    EXPECT_EQ(pc.records.exitLevel, 95);
    EXPECT_EQ(pc.records.resizeParagraphs, pc::programParagraphs());
    EXPECT_EQ(vpc::current(), nullptr);

    // A program that returns ends with level 0 and no exit call; a tail is cut at 126.
    std::string longTail(200, 'x');
    vpc::RunResult plain = vpc::run(pc, longTail, [] {
        pc::FarPtr dta = pc::dosGetDta();
        EXPECT_EQ(pc::peek8(dta.seg, dta.off), 126);
        // Offset 0 is the length, 1 to 126 the text and 127 the carriage return. From 80h that is
        // FFh, the last byte of the 256-byte PSP, which is why the tail is cut at 126.
        EXPECT_EQ(pc::peek8(dta.seg, dta.off + 127), 0x0D);
    });
    EXPECT_EQ(plain.level, 0);
    // The first run recorded 95, so an empty value here shows that a new run clears the exit
    // level.
    EXPECT_FALSE(pc.records.exitLevel.has_value());
}

TEST(VirtualMachine, DosFactsFromTheConfiguration) {
    vpc::Config config;
    config.dosMajor = 7;
    config.dosMinor = 10;
    config.currentDrive = 3;
    config.date = {2000, 12, 31, 0};
    config.time = {23, 59, 58, 99};
    // The entry makes the first call of DOS function 4Ah, resize memory, fail with error 8, not
    // enough memory.
    config.faults.calls = {{0x4A, 1, 8}};
    VirtualPc pc{config};
    vpc::run(pc, "", [] {
        EXPECT_EQ(pc::dosGetVersion().major, 7);
        EXPECT_EQ(pc::dosGetVersion().minor, 10);
        EXPECT_EQ(pc::dosCurrentDrive(), 3);
        EXPECT_EQ(pc::dosGetDate().year, 2000);
        // Weekday 0 is Sunday, which 31 December 2000 was.
        EXPECT_EQ(pc::dosGetDate().weekday, 0);
        EXPECT_EQ(pc::dosGetTime().hundredths, 99);
        pc::dosSetVerify(0);
        pc::DosResult resize = pc::dosResizeMemory(pc::dosGetPsp(), 0x1000);
        EXPECT_TRUE(resize.carry);
        EXPECT_EQ(resize.errorCode(), 8);
        EXPECT_FALSE(pc::dosResizeMemory(pc::dosGetPsp(), 0x1000).carry);  // the first only
        // With the carry set, ax holds the error code; 9 is DOS's invalid memory block address.
        EXPECT_EQ(pc::dosResizeMemory(0x1234, 0x1000).ax, 9);  // not the program's block
    });
    EXPECT_FALSE(pc.records.verify);
}

}  // namespace
