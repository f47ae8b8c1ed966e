// The virtual PC held to DOS call by call: the conformance program
// (tests/dos/conformance.cpp) run on it, line by line against the outputs that
// FreeDOS, DOSBox 0.74-3 and DOSBox-X gave (tests/dos/conformance/, kept
// current by the freedos, dos and dosx conformance cases). A real DOS comes
// first: the virtual PC says what FreeDOS says, and docs/conformance.md has a
// row for every line where an emulator says otherwise. Machine settings
// (INT 11h, CMOS) are the Config's and are not compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/virtual/virtual_pc.h"
#include "tests/dos/conformance.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readBytes;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string nameOf(const std::string& line) { return line.substr(0, line.find(':')); }

bool isSetting(const std::string& line) { return line.rfind("setting ", 0) == 0; }

struct Conformance : ::testing::Test {
    testsupport::ScratchDir drive{"kolvex_conformance"};

    std::vector<std::string> runOnVirtualPc() {
        vpc::Config config;  // a default DOSBox 0.74-3 machine
        config.drives['C'] = drive.path();
        // D: a drive with no room left.
        std::filesystem::create_directories(drive / "full");
        config.drives['D'] = drive / "full";
        config.faults.driveRoom['D'] = 0;
        vpc::VirtualPc machine{config};
        const vpc::RunResult result = vpc::run(machine, "", [] { conformance::runToFile(); });
        EXPECT_EQ(result.level, 0);
        return linesOf(readBytes(drive / conformance::OutputName));
    }
};

TEST_F(Conformance, VirtualPcSaysWhatFreeDosSays) {
    const fs::path dir = fs::path(KOLVEX_SOURCE_DIR) / "tests/dos/conformance";
    const auto freedos = linesOf(readBytes(dir / "freedos.txt"));
    const auto dosbox = linesOf(readBytes(dir / "dosbox.txt"));
    const auto dosboxX = linesOf(readBytes(dir / "dosbox-x.txt"));
    const auto virtualPc = runOnVirtualPc();
    ASSERT_GT(freedos.size(), 40u);
    ASSERT_EQ(dosbox.size(), freedos.size());
    ASSERT_EQ(dosboxX.size(), freedos.size());
    ASSERT_EQ(virtualPc.size(), freedos.size());
    const std::string table = readBytes(fs::path(KOLVEX_SOURCE_DIR) / "docs/conformance.md");
    int differences = 0;
    for (size_t i = 0; i < freedos.size(); ++i) {
        SCOPED_TRACE(freedos[i]);
        const std::string name = nameOf(freedos[i]);
        ASSERT_EQ(nameOf(virtualPc[i]), name);
        ASSERT_EQ(nameOf(dosbox[i]), name);
        ASSERT_EQ(nameOf(dosboxX[i]), name);
        const bool emulatorsDiffer = dosbox[i] != freedos[i] || dosboxX[i] != freedos[i];
        // The table lists each setting and each line where an emulator
        // leaves the real DOS's answer.
        if (isSetting(freedos[i]) || emulatorsDiffer) {
            EXPECT_NE(table.find("| " + name + " |"), std::string::npos)
                << "docs/conformance.md has no row for " << name;
        }
        if (isSetting(freedos[i])) continue;
        if (emulatorsDiffer) ++differences;
        EXPECT_EQ(virtualPc[i], freedos[i]) << "DOSBox:   " << dosbox[i] << "\nDOSBox-X: " << dosboxX[i];
    }
    RecordProperty("emulators_leave_dos", differences);
}

// The virtual PC's own output, kept so that any change to it shows.
TEST_F(Conformance, VirtualPcOutputIsTheOneKept) {
    const auto kept = linesOf(readBytes(fs::path(KOLVEX_SOURCE_DIR) / "tests/dos/conformance/virtual-pc.txt"));
    EXPECT_EQ(runOnVirtualPc(), kept);
}

}  // namespace
