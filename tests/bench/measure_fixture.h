// Shared pieces of the measurement, disk, memory and report tests: a fresh
// Kolvex on a virtual PC whose drive C is a scratch directory, and scripted
// clocks that make every elapsed tick count exact.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/kolvex.h"
#include "bench/result_lines.h"
#include "platform/virtual/virtual_pc.h"

namespace measure {

namespace fs = std::filesystem;

// The test path as the survey leaves it: the name, two blanks, NUL.
constexpr char TestPath[] = "C:\\$KX10B$  ";
constexpr char TestHostName[] = "$KX10B$";

// After the first tick read that follows a change of the port-61h log (a
// click sounded), the count jumps by the next of extras. With one tick per
// read, a timed test then lasts 2 + its extra ticks: the start edge is the
// second read, and the end edge the second read after the work.
struct ClickClock {
    std::vector<uint32_t> extras;
    size_t used = 0;
    size_t seenWrites = 0;
    // Called at each such read, before the jump, with the click's number.
    std::function<void(vpc::VirtualPc&, size_t)> atClick;
    // The value every tick read returned, in order.
    std::vector<uint32_t> readValues;

    void install(vpc::Config& config) {
        config.ticks.mode = vpc::TickSource::Mode::Scripted;
        config.ticks.advancePerRead = 1;
        config.ticks.onRead = [this](vpc::VirtualPc& pc) {
            if (pc.records.port61Writes.size() != seenWrites) {
                seenWrites = pc.records.port61Writes.size();
                if (atClick) atClick(pc, used);
                if (used < extras.size()) pc.setTickCount(pc.tickCount() + extras[used]);
                ++used;
            }
            readValues.push_back(pc.tickCount());
        };
    }
};

class KolvexTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& ch : name)
            if (ch == '/') ch = '_';
        dir = fs::temp_directory_path() / ("kolvex_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        config.drives['C'] = dir;
        config.currentDrive = 2;
        freshState();
    }

    // A new program state, as a new run has.
    void freshState() {
        k.reset();
        memory = std::make_unique<bench::KolvexMemory>();
        k = std::make_unique<bench::Kolvex>(*memory);
        std::memcpy(k->TestPath, TestPath, sizeof TestPath);
    }
    void TearDown() override {
        pc.reset();
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (const auto& entry : fs::directory_iterator(dir, ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
    }

    // Runs phase on a fresh virtual PC made from config; prepare may set up
    // the machine first.
    vpc::RunResult run(const std::function<void(bench::Kolvex&)>& phase,
                       const std::function<void(vpc::VirtualPc&)>& prepare = {}) {
        pc = std::make_unique<vpc::VirtualPc>(config);
        if (prepare) prepare(*pc);
        return vpc::run(*pc, "", [&] { phase(*k); });
    }

    std::optional<std::string> fileBytes(const std::string& hostName) const {
        std::ifstream in(dir / hostName, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Characters of row from column first to last inclusive.
    std::string cells(int row, int first, int last) const {
        std::string text;
        for (int col = first; col <= last; ++col) text += static_cast<char>(pc->charAt(row, col));
        return text;
    }

    void expectOneHook(uint8_t level, const std::string& fileName) const {
        ASSERT_EQ(pc->records.hookCalls.size(), 1u);
        EXPECT_EQ(pc->records.hookCalls[0].level, level);
        EXPECT_EQ(pc->records.hookCalls[0].programName, "Kolvex.Exe");
        EXPECT_EQ(pc->records.hookCalls[0].fileName, std::optional<std::string>(fileName));
    }

    fs::path dir;
    vpc::Config config;
    std::unique_ptr<vpc::VirtualPc> pc;
    std::unique_ptr<bench::KolvexMemory> memory;
    std::unique_ptr<bench::Kolvex> k;
};

// A whole result line as it stands in columns 10 to 66: label, NUL, the rate
// text with figure in its positions 1-9, NUL.
inline std::string resultLine(bench::Line line, const std::string& figure) {
    EXPECT_EQ(figure.size(), 9u) << figure;
    return std::string(bench::ResultLines[line].label, bench::LabelLength) + '\0' + "\xF7" +
           figure + " kBytes/Sec" + '\0';
}

}  // namespace measure
