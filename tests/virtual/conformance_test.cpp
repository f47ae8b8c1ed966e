// The virtual PC held to DOS call by call: the conformance program
// (tests/dos/conformance.cpp) run on it, line by line against the outputs that
// DOSBox 0.74-3 and DOSBox-X gave (tests/dos/conformance/, kept current by
// the dos and dosx conformance cases). Where the two emulators agree the
// virtual PC must say the same; where they disagree it must say what one of
// them says (docs/conformance.md tells which and why). Machine settings
// (INT 11h, CMOS) are the Config's and are not compared; three lines where
// both emulators leave DOS's way are kept as DOS has them (below).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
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

// Where both emulators leave DOS's way and the virtual PC keeps it: their
// drives are host directories that keep no DOS attributes, so a file created
// with the read-only attribute is an ordinary file to them. The programs
// never create one; a report the user made read-only is refused by all
// three (the dos and dosx read-only cases).
const std::set<std::string> VirtualPcKeepsDos = {
    "create over read-only file",
    "open read-only file for writing",
    "delete read-only file",
};

struct Conformance : ::testing::Test {
    testsupport::ScratchDir drive{"kolvex_conformance"};

    std::vector<std::string> runOnVirtualPc() {
        vpc::Config config;  // a default DOSBox 0.74-3 machine
        config.drives['C'] = drive.path();
        vpc::VirtualPc machine{config};
        const vpc::RunResult result = vpc::run(machine, "", [] { conformance::runToFile(); });
        EXPECT_EQ(result.level, 0);
        return linesOf(readBytes(drive / conformance::OutputName));
    }
};

TEST_F(Conformance, VirtualPcSaysWhatTheEmulatorsSay) {
    const fs::path dir = fs::path(KOLVEX_SOURCE_DIR) / "tests/dos/conformance";
    const auto dosbox = linesOf(readBytes(dir / "dosbox.txt"));
    const auto dosboxX = linesOf(readBytes(dir / "dosbox-x.txt"));
    const auto virtualPc = runOnVirtualPc();
    ASSERT_GT(dosbox.size(), 40u);
    ASSERT_EQ(dosbox.size(), dosboxX.size());
    ASSERT_EQ(virtualPc.size(), dosbox.size());
    int differences = 0;
    for (size_t i = 0; i < dosbox.size(); ++i) {
        SCOPED_TRACE(dosbox[i]);
        ASSERT_EQ(nameOf(virtualPc[i]), nameOf(dosbox[i]));
        ASSERT_EQ(nameOf(dosboxX[i]), nameOf(dosbox[i]));
        if (isSetting(dosbox[i])) continue;
        if (VirtualPcKeepsDos.count(nameOf(dosbox[i])) != 0) {
            EXPECT_EQ(dosbox[i], dosboxX[i]);
            EXPECT_EQ(virtualPc[i].substr(virtualPc[i].find(':')), ": CF=1 AX=0005") << "access denied, as DOS";
        } else if (dosbox[i] == dosboxX[i]) {
            EXPECT_EQ(virtualPc[i], dosbox[i]) << "both emulators agree";
        } else {
            ++differences;
            EXPECT_TRUE(virtualPc[i] == dosbox[i] || virtualPc[i] == dosboxX[i])
                << "virtual PC: " << virtualPc[i] << "\nDOSBox-X:   " << dosboxX[i];
        }
    }
    // The table in docs/conformance.md lists each setting, each line where
    // the emulators disagree and each where the virtual PC keeps DOS's way.
    const std::string table = readBytes(fs::path(KOLVEX_SOURCE_DIR) / "docs/conformance.md");
    for (size_t i = 0; i < dosbox.size(); ++i) {
        if (isSetting(dosbox[i]) || dosbox[i] != dosboxX[i] || VirtualPcKeepsDos.count(nameOf(dosbox[i])) != 0) {
            EXPECT_NE(table.find("| " + nameOf(dosbox[i]) + " |"), std::string::npos)
                << "docs/conformance.md has no row for " << nameOf(dosbox[i]);
        }
    }
    RecordProperty("emulators_disagree", differences);
}

// The virtual PC's own output, kept so that any change to it shows.
TEST_F(Conformance, VirtualPcOutputIsTheOneKept) {
    const auto kept = linesOf(readBytes(fs::path(KOLVEX_SOURCE_DIR) / "tests/dos/conformance/virtual-pc.txt"));
    EXPECT_EQ(runOnVirtualPc(), kept);
}

}  // namespace
