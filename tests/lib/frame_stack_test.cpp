// The frame stack as a nesting guard: 28 entries, the sentinel, the
// overflow through the exit path, and the cleared first slot on release.
#include <gtest/gtest.h>

#include <array>

#include "lib/runtime.h"
#include "platform/virtual/virtual_pc.h"

namespace {

using lib::FrameCount;
using lib::FrameSlots;
using Words = std::array<uint16_t, FrameCount * FrameSlots + 1>;

// The exit path of a program that only ends: the virtual PC unwinds.
void endRun(lib::Runtime&, uint8_t level) { pc::dosExit(level); }

constexpr uint8_t ReachedEnd = 200;  // level of a body that ran to its end

// Runs body on a fresh virtual PC with rt as the program's library state;
// a body that comes to its end exits with ReachedEnd.
uint8_t runWith(lib::Runtime& rt, const std::function<void()>& body) {
    vpc::VirtualPc machine{vpc::Config{}};
    rt.exitPath = endRun;
    return vpc::run(machine, "", [&] {
        body();
        pc::dosExit(ReachedEnd);
    }).level;
}

Words words(const lib::Runtime& rt) {
    Words w;
    for (size_t i = 0; i < w.size(); ++i) w[i] = rt.FrameStack.words[i];
    return w;
}

TEST(FrameStack, TwentyEightEntriesFitAndTheTwentyNinthEndsWith95WritingNothing) {
    lib::Runtime rt;
    Words full{};
    const uint8_t level = runWith(rt, [&] {
        for (int i = 0; i < FrameCount; ++i) {
            lib::pushFrame(rt, static_cast<uint16_t>(0x100 + i), 2, 3, 4);
        }
        full = words(rt);
        lib::pushFrame(rt, 0x5555, 0x6666, 0x7777, 0x8888);
    });
    EXPECT_EQ(level, 95);
    EXPECT_EQ(words(rt), full);
    EXPECT_EQ(rt.FrameStack.top, FrameCount * FrameSlots);
    EXPECT_EQ(rt.FrameStack.words[FrameCount * FrameSlots], 0xFFFF);
    for (int i = 0; i < FrameCount; ++i) {
        const uint16_t* frame = &rt.FrameStack.words[i * FrameSlots];
        EXPECT_EQ(frame[0], 0x100 + i) << "frame " << i;
        EXPECT_EQ(frame[1], 2);
        EXPECT_EQ(frame[2], 3);
        EXPECT_EQ(frame[3], 4);
    }
}

TEST(FrameStack, TwentyEightInAndOutLeaveItEmptyWithFirstSlotsZero) {
    lib::Runtime rt;
    const uint8_t level = runWith(rt, [&] {
        for (int i = 0; i < FrameCount; ++i) lib::pushFrame(rt, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
        for (int i = 0; i < FrameCount; ++i) lib::popFrame(rt);
        // An unpaired release must not move the top below the first frame.
        lib::popFrame(rt);
    });
    EXPECT_EQ(level, ReachedEnd);
    EXPECT_EQ(rt.FrameStack.top, 0);
    for (int i = 0; i < FrameCount; ++i) {
        EXPECT_EQ(rt.FrameStack.words[i * FrameSlots], 0) << "frame " << i;
    }
    EXPECT_EQ(rt.FrameStack.words[FrameCount * FrameSlots], 0xFFFF);
}

// wordToDigits(65535) records FFFFh as its AX; once it returns, the frame it
// used must take an entry again. Tried in the first and the last frame.
TEST(FrameStack, AnEntryWithFFFFhInTheFirstSlotDoesNotBlockLaterOnes) {
    for (int depth : {0, FrameCount - 1}) {
        SCOPED_TRACE(depth);
        lib::Runtime rt;
        int reachedDepth = -1;
        const uint8_t level = runWith(rt, [&] {
            for (int i = 0; i < depth; ++i) lib::pushFrame(rt, 1);
            lib::wordToDigits(rt, 65535);
            EXPECT_EQ(rt.FrameStack.top, depth * FrameSlots);
            EXPECT_EQ(rt.FrameStack.words[depth * FrameSlots], 0);
            for (int i = depth; i < FrameCount; ++i) {
                lib::pushFrame(rt, 1);
                reachedDepth = i + 1;
            }
            lib::pushFrame(rt, 1);
        });
        EXPECT_EQ(reachedDepth, FrameCount);
        EXPECT_EQ(level, 95);
        EXPECT_EQ(std::string(rt.DigitText, 5), "65535");
    }
}

// Each guarded routine enters and leaves: with all frames taken, any one of
// them ends the run; with the stack empty, each leaves it empty.
TEST(FrameStack, EveryGuardedRoutineEntersIt) {
    static const char text[] = "x";
    static const lib::FieldRecord table[] = {{0, 0, 0, 1}, {lib::FieldTableEnd, 0, 0, 0}};
    const std::vector<std::pair<const char*, std::function<void(lib::Runtime&)>>> routines = {
        {"wordToDigits", [](lib::Runtime& rt) { lib::wordToDigits(rt, 1); }},
        {"byteToDigits", [](lib::Runtime& rt) { lib::byteToDigits(rt, 1); }},
        {"buildClockText", [](lib::Runtime& rt) { lib::buildClockText(rt); }},
        {"buildDateText", [](lib::Runtime& rt) { lib::buildDateText(rt); }},
        {"drawFieldTable", [](lib::Runtime& rt) { lib::drawFieldTable(rt, table, text, 0); }},
    };
    for (const auto& [name, routine] : routines) {
        SCOPED_TRACE(name);
        lib::Runtime rt;
        EXPECT_EQ(runWith(rt, [&] { routine(rt); }), ReachedEnd);
        EXPECT_EQ(rt.FrameStack.top, 0);

        lib::Runtime full;
        EXPECT_EQ(runWith(full, [&] {
                      for (int i = 0; i < FrameCount; ++i) lib::pushFrame(full, 1);
                      routine(full);
                  }),
                  95);
    }
}

// The clock and calendar texts nest the conversions inside their own frame:
// with 27 frames taken the nested entry is the 29th.
TEST(FrameStack, NestedConversionsCountAsEntries) {
    lib::Runtime rt;
    EXPECT_EQ(runWith(rt, [&] {
                  for (int i = 0; i < FrameCount - 1; ++i) lib::pushFrame(rt, 1);
                  lib::buildClockText(rt);
              }),
              95);
    EXPECT_EQ(rt.FrameStack.top, FrameCount * FrameSlots);
}

TEST(FrameStack, ExitProgramEndsTheRunEvenWhenTheExitPathReturns) {
    lib::Runtime rt;
    vpc::VirtualPc machine{vpc::Config{}};
    rt.exitPath = [](lib::Runtime&, uint8_t) {};
    EXPECT_EQ(vpc::run(machine, "", [&] {
                  lib::exitProgram(rt, 42);
              }).level,
              42);
}

}  // namespace
