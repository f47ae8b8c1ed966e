// The virtual PC held to DOS call by call: the conformance program
// (tests/dos/conformance.cpp) run on it, line by line against the outputs that
// FreeDOS, MS-DOS 4.00, DOSBox 0.74-3 and DOSBox-X gave (tests/dos/conformance/,
// kept current by the freedos, msdos4, dos and dosx conformance cases). A
// real DOS comes first: configured as one of the real-DOS machines, the
// virtual PC says what that DOS says, every line; as its default machine
// (DOSBox's) it says what FreeDOS says but for the machine settings (INT 11h,
// CMOS), which are the Config's. docs/conformance.md has a row for every
// line where the two real DOSes differ or an emulator leaves them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/virtual/real_dos.h"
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

std::vector<std::string> kept(const char* name) {
    return linesOf(readBytes(fs::path(KOLVEX_SOURCE_DIR) / "tests/dos/conformance" / name));
}

std::string nameOf(const std::string& line) { return line.substr(0, line.find(':')); }

bool isSetting(const std::string& line) { return line.rfind("setting ", 0) == 0; }

struct Conformance : ::testing::Test {
    testsupport::ScratchDir drive{"kolvex_conformance"};

    // D: has the room the program expects, as the real runs' disk has.
    std::vector<std::string> runOnVirtualPc(vpc::Config config) {
        drive.clear();  // as a fresh disk: the read-only file stays after a run
        config.drives['C'] = drive / "c";
        config.drives['D'] = drive / "d";
        for (const char* d : {"c", "d"}) fs::create_directories(drive / d);
        config.faults.driveRoom['D'] = conformance::FreeRoom;
        vpc::VirtualPc machine{config};
        const vpc::RunResult result = vpc::run(machine, "", [] { conformance::runToFile(); });
        EXPECT_EQ(result.level, 0);
        EXPECT_EQ(fs::directory_iterator(drive / "d"), fs::directory_iterator()) << "files left on D:";
        return linesOf(readBytes(drive / "c" / conformance::OutputName));
    }
};

TEST_F(Conformance, VirtualPcSaysWhatEachRealDosSays) {
    const struct {
        vpc::RealDos dos;
        const char* table;
    } machines[] = {{vpc::RealDos::FreeDos, "freedos.txt"}, {vpc::RealDos::MsDos4, "msdos4.txt"}};
    for (const auto& m : machines) {
        SCOPED_TRACE(m.table);
        vpc::Config config;
        ASSERT_TRUE(vpc::configureRealDos(m.dos, "2024-02-29T13:05:09", config));
        const auto real = kept(m.table);
        const auto virtualPc = runOnVirtualPc(config);
        ASSERT_GT(real.size(), 50u);
        ASSERT_EQ(virtualPc.size(), real.size());
        for (size_t i = 0; i < real.size(); ++i) EXPECT_EQ(virtualPc[i], real[i]);
    }
}

// The default machine's output, kept so that any change to it shows: FreeDOS's
// lines but for the settings.
TEST_F(Conformance, DefaultMachineSaysWhatFreeDosSays) {
    const auto virtualPc = runOnVirtualPc(vpc::Config{});
    EXPECT_EQ(virtualPc, kept("virtual-pc.txt"));
    const auto freedos = kept("freedos.txt");
    ASSERT_EQ(virtualPc.size(), freedos.size());
    for (size_t i = 0; i < freedos.size(); ++i) {
        if (!isSetting(freedos[i])) EXPECT_EQ(virtualPc[i], freedos[i]);
    }
}

// Every table asks the same calls in the same order; where an answer is
// not FreeDOS's, or a line is a machine setting, docs/conformance.md has a
// row for it.
TEST_F(Conformance, EveryDifferenceHasARow) {
    const auto freedos = kept("freedos.txt");
    const std::vector<std::vector<std::string>> others = {kept("msdos4.txt"), kept("dosbox.txt"),
                                                          kept("dosbox-x.txt")};
    const std::string doc = readBytes(fs::path(KOLVEX_SOURCE_DIR) / "docs/conformance.md");
    int differences = 0;
    for (size_t i = 0; i < freedos.size(); ++i) {
        SCOPED_TRACE(freedos[i]);
        const std::string name = nameOf(freedos[i]);
        bool differs = false;
        for (const auto& table : others) {
            ASSERT_EQ(table.size(), freedos.size());
            ASSERT_EQ(nameOf(table[i]), name);
            differs = differs || table[i] != freedos[i];
        }
        if (isSetting(freedos[i]) || differs) {
            EXPECT_NE(doc.find("| " + name + " |"), std::string::npos) << "docs/conformance.md has no row for " << name;
        }
        if (differs && !isSetting(freedos[i])) ++differences;
    }
    RecordProperty("lines_that_differ", differences);
}

}  // namespace
