// Shared pieces of the measurement, disk, memory and report tests: a fresh
// Kolvex on a virtual PC whose drive C is a scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bench/kolvex.h"
#include "bench/result_lines.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/support/files.h"

namespace measure {

namespace fs = std::filesystem;

// The test path as the survey leaves it: the name, two blanks, NUL.
constexpr char TestPath[] = "C:\\$KX10B$  ";
constexpr char TestHostName[] = "$KX10B$";

class KolvexTest : public ::testing::Test {
protected:
    void SetUp() override {
        config.drives['C'] = dir.path();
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
    // Before the drive goes: the PC may hold its files open.
    void TearDown() override { pc.reset(); }

    // Runs phase on a fresh virtual PC made from config; prepare may set up
    // the machine first.
    vpc::RunResult run(const std::function<void(bench::Kolvex&)>& phase,
                       const std::function<void(vpc::VirtualPc&)>& prepare = {}) {
        pc = std::make_unique<vpc::VirtualPc>(config);
        if (prepare) prepare(*pc);
        return vpc::run(*pc, "", [&] { phase(*k); });
    }

    std::optional<std::string> fileBytes(const std::string& hostName) const {
        return testsupport::fileBytes(dir / hostName);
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

    testsupport::ScratchDir dir{"kolvex"};  // drive C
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
