// The host programs' pieces and their devices': code page 437 glyphs, key
// codes, the machine facts taken from this host, the options, the text left at
// the end of a run and the sentences of the levels.
#include <gtest/gtest.h>

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <locale.h>

#include <cstdlib>
#include <cerrno>
#include <deque>
#include <set>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/kolvex.h"
#include "bench/result_lines.h"
#include "host_programs/host_options.h"
#include "host_programs/host_run.h"
#include "host_programs/level_sentence.h"
#include "host_programs/levels_table.h"
#include "host_programs/result_text.h"
#include "host_programs/run_watch.h"
#include "codepage/cp437.h"
#include "host_programs/test_folder_lock.h"
#include "platform/host/keys.h"
#include "platform/host/machine_facts.h"
#include "platform/virtual/programs.h"
#include "tests/support/files.h"
#include "tests/support/shell.h"

namespace {

TEST(Cp437, GlyphsOfTheCodePage) {
    struct Case {
        uint8_t byte;
        char32_t glyph;
    };
    const Case cases[] = {
        {0x00, U' '},     {0x01, U'\u263A'}, {0x10, U'\u25BA'}, {0x11, U'\u25C4'}, {0x1F, U'\u25BC'},
        {0x20, U' '},     {'A', U'A'},       {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
        {0x9E, U'\u20A7'}, {0xAE, U'\u00AB'}, {0xAF, U'\u00BB'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'},
        {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xD5, U'\u2552'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
        {0xF7, U'\u2248'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    for (const Case& c : cases) EXPECT_EQ(codepage::cp437ToUnicode(c.byte), c.glyph) << std::hex << int(c.byte);
}

TEST(Cp437, EveryByteComesBackFromItsGlyph) {
    for (int b = 1; b < 256; ++b) {
        EXPECT_EQ(codepage::unicodeToCp437(codepage::cp437ToUnicode(static_cast<uint8_t>(b))), b) << std::hex << b;
    }
    EXPECT_EQ(codepage::unicodeToCp437(U'\u20AC'), -1);  // the euro sign has no place in it
    EXPECT_EQ(codepage::unicodeToCp437(U'\u03B2'), 0xE1);
}

TEST(Cp437, TerminalLinesBecomeRowsOfEightyCells) {
    EXPECT_EQ(codepage::cp437ToUtf8("\x10 \xC9\xCD\xBB \x82"), "\u25BA \u2554\u2550\u2557 \u00E9");
    std::string row = codepage::utf8ToCp437Row("\u25BA \u2554\u2550\u2557 \u00E9 \u20AC", 80);
    ASSERT_EQ(row.size(), 80u);
    EXPECT_EQ(row.substr(0, 9), "\x10 \xC9\xCD\xBB \x82 ?");
    EXPECT_EQ(row.substr(9), std::string(71, ' '));
    EXPECT_EQ(codepage::utf8ToCp437Row(std::string(100, 'x'), 80), std::string(80, 'x'));
    // A malformed byte is one unknown cell.
    EXPECT_EQ(codepage::utf8ToCp437Row("a\xFF" "b", 4), "a?b ");
}

TEST(Cp437, DoubleWidthGlyphTakesTwoCells) {
    if (!setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
    EXPECT_EQ(codepage::utf8ToCp437Row("\u4E2D|", 4), "??| ");
    setlocale(LC_CTYPE, "C");
}

TEST(Keys, TerminalKeysBecomeDosCodes) {
    struct Case {
        bool isKeyCode;
        int key;
        std::string dos;
    };
    const std::vector<Case> cases = {
        {false, 0x1B, "\x1B"},       {false, 0x0D, "\x0D"},  {false, 0x7F, "\x08"},
        {false, 0x08, "\x08"},       {false, 0x09, "\x09"},  {false, 'a', "a"},
        {false, 0x03, "\x03"},       {false, 0x00E9, "\x82"}, {false, 0x2248, "\xF7"},
        {false, 0x20AC, ""},         {true, KEY_BACKSPACE, "\x08"},
        {true, KEY_ENTER, "\x0D"},   {true, KEY_LEFT, std::string("\0\x4B", 2)},
        {true, KEY_RIGHT, std::string("\0\x4D", 2)}, {true, KEY_HOME, std::string("\0\x47", 2)},
        {true, KEY_END, std::string("\0\x4F", 2)},   {true, KEY_FIND, std::string("\0\x47", 2)},
        {true, KEY_SELECT, std::string("\0\x4F", 2)}, {true, KEY_UP, std::string("\0\x48", 2)},
        {true, KEY_DC, std::string("\0\x53", 2)},    {true, KEY_F(1), std::string("\0\x3B", 2)},
        {true, KEY_F(10), std::string("\0\x44", 2)}, {true, KEY_F(12), std::string("\0\x86", 2)},
        {true, KEY_MOUSE, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(host::dosKeyBytes(c.isKeyCode, c.key), c.dos) << c.key;
}

TEST(MachineFacts, RowsFromTheTerminalHeight) {
    const std::pair<int, int> cases[] = {{0, 0}, {24, 0}, {25, 25}, {42, 25}, {43, 43}, {49, 43}, {50, 50}, {200, 50}};
    for (auto [height, rows] : cases) EXPECT_EQ(host::rowsForHeight(height).value_or(0), rows) << height;
}

TEST(MachineFacts, ExtendedMemoryInKilobytesCapped) {
    EXPECT_EQ(host::extendedMemoryKb(0), 0);
    EXPECT_EQ(host::extendedMemoryKb(640 * 1024), 0);
    EXPECT_EQ(host::extendedMemoryKb(16ull << 20), 15360);
    EXPECT_EQ(host::extendedMemoryKb((64ull << 20) + (1ull << 20) - 1024), 0xFFFF);
    EXPECT_EQ(host::extendedMemoryKb(16ull << 30), 0xFFFF);
}

TEST(MachineFacts, DrivesFromCurrentDirectoryAndEnvironment) {
    std::string d = "DOS_DRIVE_D=/srv/data", e = "DOS_DRIVE_e=/mnt/e", c = "DOS_DRIVE_C=/elsewhere",
                bad = "DOS_DRIVE_XY=/nowhere", empty = "DOS_DRIVE_F=", other = "HOME=/root";
    char* env[] = {d.data(), e.data(), c.data(), bad.data(), empty.data(), other.data(), nullptr};
    auto drives = host::hostDrives(env);
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives['C'], std::filesystem::current_path());
    EXPECT_EQ(drives['D'], "/srv/data");
    EXPECT_EQ(drives['E'], "/mnt/e");
}

TEST(MachineFacts, HostConfigurationIsThisHostsMachine) {
    char* env[] = {nullptr};
    for (uint8_t rows : {uint8_t(25), uint8_t(43), uint8_t(50)}) {
        vpc::Config c = host::hostConfig(rows, env);
        EXPECT_EQ(c.dosMajor, 6);
        EXPECT_EQ(c.dosMinor, 22);
        EXPECT_EQ(c.modelByte, 0xFC);
        EXPECT_TRUE(c.equipment & 0x0002) << "coprocessor";
        EXPECT_FALSE(c.equipment & 0x0001) << "no diskette drives";
        EXPECT_EQ(c.cmos[pc::CmosEquipment] & 0x01, 0) << "no diskette drives";
        uint16_t kb = static_cast<uint16_t>(c.cmos[pc::CmosExtendedLow] | c.cmos[pc::CmosExtendedHigh] << 8);
        EXPECT_EQ(kb, host::extendedMemoryKb(host::hostMemoryBytes()));
        EXPECT_EQ(c.videoMode, 3);
        EXPECT_EQ(c.rows, rows);
        // The program tells the rows from the regen size: 6880 or more is 43
        // rows, 8000 or more 50.
        int extra = c.regenSize >= 8000 ? 25 : c.regenSize >= 6880 ? 18 : 0;
        EXPECT_EQ(25 + extra, rows);
        EXPECT_EQ(c.ticks.mode, vpc::TickSource::Mode::HostClock);
        EXPECT_EQ(c.currentDrive, 2);
        EXPECT_EQ(c.drives.at('C'), std::filesystem::current_path());
        EXPECT_GE(c.date.year, 2024);
    }
}

TEST(HostRun, CommandTailAsDosGivesIt) {
    std::string p = "kolvex", a = "d", b = "two";
    char* none[] = {p.data(), nullptr};
    char* two[] = {p.data(), a.data(), b.data(), nullptr};
    EXPECT_EQ(host::commandTail(1, none), "");
    EXPECT_EQ(host::commandTail(3, two), " d two");
}

TEST(HostRun, TextFromTheTopRowThroughTheCursor) {
    vpc::Config config;
    config.cursor = {2, 0};
    vpc::VirtualPc pc(config);
    const char line[] = "Kolvex termination Level \xAE 0";
    for (int i = 0; line[i]; ++i) pc.setCell(1, i, static_cast<uint8_t>(line[i]), 0x07);
    pc.setCell(1, 30, 0x00, 0x07);  // a NUL cell shows blank
    pc.setCell(3, 0, 'X', 0x07);    // below the cursor: not part of it
    EXPECT_EQ(host::textToCursor(pc), "\nKolvex termination Level \u00AB 0\n");

    vpc::Config midLine;
    midLine.cursor = {0, 3};
    vpc::VirtualPc pc2(midLine);
    for (int i = 0; i < 5; ++i) pc2.setCell(0, i, static_cast<uint8_t>('a' + i), 0x07);
    EXPECT_EQ(host::textToCursor(pc2), "abc");
}

// The notice after a tick-timed run: one line naming --precise when a timed
// line took one tick, none otherwise or in the precise mode.
TEST(HostRun, OneTickNoticeNamesPrecise) {
    struct Case {
        int line;  // given one tick; -1 for none
        bool precise;
        bool notice;
    };
    const Case cases[] = {
        {-1, false, false},
        {bench::Video8, false, true},
        {bench::AlgorithmWrite, false, true},
        {bench::VideoToVideo8, false, true},
        {bench::Video8, true, false},
        {bench::AlgorithmComposite, false, false},  // a composite is not a timed line
    };
    for (const Case& c : cases) {
        bench::KolvexMemory memory{};
        bench::Kolvex k(memory);
        for (uint32_t& ticks : k.lineTicks) ticks = 2;
        if (c.line >= 0) k.lineTicks[c.line] = 1;
        k.clock = c.precise ? bench::TransferClock::TimerChip : bench::TransferClock::Ticks;
        const std::string notice = host::oneTickNotice(k);
        if (!c.notice) {
            EXPECT_EQ(notice, "") << c.line;
            continue;
        }
        EXPECT_NE(notice.find("--precise"), std::string::npos) << notice;
        ASSERT_FALSE(notice.empty());
        EXPECT_EQ(notice.back(), '\n');
        EXPECT_EQ(notice.find('\n'), notice.size() - 1) << "one line";
        EXPECT_LT(notice.size(), 81u) << "within the 80 columns of a terminal line";
    }
}

// The host options come off the command line; every other argument is the
// DOS command tail, in its order.
TEST(HostOptions, OptionsAndTheCommandTail) {
    struct Case {
        std::vector<std::string> args;
        bool kolvex;
        bool help, version, precise;
        std::string tail;
        std::string unknown = "";  // Kolvex's first unknown option
    };
    const Case cases[] = {
        {{}, true, false, false, false, ""},
        {{"d"}, true, false, false, false, " d"},
        {{"--help"}, true, true, false, false, ""},
        {{"-h"}, false, true, false, false, ""},
        {{"--version"}, false, false, true, false, ""},
        {{"--precise", "d"}, true, false, false, true, " d"},
        {{"d", "--precise"}, true, false, false, true, " d"},
        {{"--precise"}, false, false, false, false, " --precise"},  // Kolsnap: a file name
        {{"out.txt"}, false, false, false, false, " out.txt"},
        // Kolvex refuses what begins with '-' and is no option of its own.
        {{"-x", "--helpme", "two"}, true, false, false, false, " two", "-x"},
        {{"--precis"}, true, false, false, false, "", "--precis"},
        {{"d", "-p"}, true, false, false, false, " d", "-p"},
        {{"-"}, true, false, false, false, "", "-"},
        {{"/?"}, true, false, false, false, " /?"},
        {{"-x", "two"}, false, false, false, false, " -x two"},  // Kolsnap: file names
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "prog");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        host::HostOptions o = host::parseHostOptions(static_cast<int>(args.size()), argv.data(), c.kolvex);
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(o.help, c.help);
        EXPECT_EQ(o.version, c.version);
        EXPECT_EQ(o.precise, c.precise);
        EXPECT_EQ(o.tail, c.tail);
        EXPECT_EQ(o.unknown, c.unknown);
    }
}

// The character Kolvex takes for its drive, as the user typed it.
TEST(HostOptions, TheTypedDriveCharacter) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {" ", ""}, {" d", "d"}, {" 1x", "1"}, {" /?", "/"}, {" \u00E9t\u00E9", "\u00E9"}, {" \u2248", "\u2248"},
    };
    for (const auto& [tail, typed] : cases) EXPECT_EQ(host::typedDrive(tail), typed) << tail;
}

// What follows the drive's letter is said to be ignored; a letter alone,
// or with its colon, and a character that is no letter say nothing here.
TEST(HostOptions, MoreThanADriveLetterIsSaidToBeIgnored) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {" d", ""},
        {" d:", ""},
        {" cd", "kolvex: only the first character of \"cd\" counts: the test drive is C:\n"},
        {" c d", "kolvex: only the first character of \"c d\" counts: the test drive is C:\n"},
        {" D:\\", "kolvex: only the first character of \"D:\\\" counts: the test drive is D:\n"},
        {" 12", ""},
        {" /?", ""},
        {" \u00E9t\u00E9", ""},
    };
    for (const auto& [tail, notice] : cases) EXPECT_EQ(host::driveNotice(tail), notice) << tail;
}

// --help of a build whose sources lie deep: the path has a line of its own,
// every other line keeps within 80 columns.
TEST(HostOptions, HelpKeepsWithin80ColumnsWhereverTheSourcesAre) {
    const std::string deep = "/home/someone/" + std::string(120, 'x') + "/kolvex/docs/levels.md";
    const std::string text = host::helpText("Usage: tool\n\nA table lists them all", deep);
    EXPECT_EQ(text, "Usage: tool\n\nA table lists them all:\n  " + deep + "\n");
    for (const char* program : {KOLVEX_BIN, KOLSNAP_BIN}) {
        SCOPED_TRACE(program);
        int status = -1;
        const std::string help = testsupport::shell(std::string(program) + " --help", &status);
        EXPECT_EQ(status, 0);
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = help.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(help.substr(at, end - at));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.back(), "  " KOLVEX_SOURCE_DIR "/docs/levels.md");
        for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_LE(lines[i].size(), 80u) << lines[i];
    }
}

// The folder of the drive Kolvex tests, as its survey picks the drive.
TEST(TestFolderLock, TheTestFolderOfACommandTail) {
    const testsupport::ScratchDir dir("kolvex-folder");
    namespace fs = std::filesystem;
    fs::create_directory(dir / "d");
    testsupport::writeBytes(dir / "afile", "");
    vpc::Config config;
    config.drives = {{'C', dir.path()}, {'D', dir / "d" / ".." / "d"}, {'E', dir / "gone"}, {'F', dir / "afile"}};
    using Folder = std::optional<fs::path>;
    const std::pair<std::string, Folder> cases[] = {
        {"", dir.path()},       {" ", dir.path()},   {" c", dir.path()}, {" d", dir / "d"}, {" D", dir / "d"},
        {" dc", dir / "d"},     {" e", std::nullopt}, {" f", std::nullopt}, {" q", std::nullopt},
        {" 1", std::nullopt},   {" \u00E9", std::nullopt},
    };
    for (const auto& [tail, folder] : cases) EXPECT_EQ(host::testFolder(config, tail), folder) << tail;
    config.currentDrive = 3;  // D:
    EXPECT_EQ(host::testFolder(config, ""), dir / "d");
}

// A second lock on a folder waits, saying so once, until the first lets
// go; then it holds the lock itself, and the lock's file goes with the
// last. The second is taken in a child process, as another run takes it.
TEST(TestFolderLock, ASecondRunWaitsForTheFirst) {
    namespace fs = std::filesystem;
    const testsupport::ScratchDir dir("kolvex-lock");
    const fs::path lockFile = dir / host::TestFolderLockName;
    auto first = std::make_unique<host::TestFolderLock>(dir.path());
    ASSERT_TRUE(first->held());
    EXPECT_TRUE(fs::exists(lockFile));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The first lock's descriptor came with the fork, and its lock with
        // it: another run holds none of this process's descriptors.
        for (int other = 3; other < 1024; ++other)
            if (other != ready[1]) ::close(other);
        const int err = ::open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(err, STDERR_FILENO);
        host::TestFolderLock second(dir.path());
        const char held = second.held() ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        second.release();
        _exit(0);
    }
    ::close(ready[1]);
    pollfd fd{ready[0], POLLIN, 0};
    EXPECT_EQ(::poll(&fd, 1, 500), 0) << "the second lock was taken while the first was held";
    first->release();
    first->release();  // a second release does nothing
    char held = 0;
    EXPECT_EQ(::poll(&fd, 1, 10000), 1);
    EXPECT_EQ(::read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, 'y');
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    ::close(ready[0]);
    EXPECT_EQ(testsupport::readBytes(dir / "err.txt"),
              "kolvex: another kolvex runs on the test folder " + fs::canonical(dir.path()).string() +
                  ": this run waits until that one has finished its tests\n");
    EXPECT_FALSE(fs::exists(lockFile));
    // A folder where no lock can be made is not locked.
    EXPECT_FALSE(host::TestFolderLock(dir / "gone").held());
}

// Only KOLVEX reaches the DOS environment; --precise sets it.
TEST(HostOptions, TheDosEnvironmentHoldsOnlyKolvex) {
    std::string path = "PATH=/bin", home = "HOME=/root", kolvex = "KOLVEX=precise", drive = "DOS_DRIVE_D=/tmp",
                longer = "KOLVEX_X=1";
    char* without[] = {path.data(), home.data(), drive.data(), longer.data(), nullptr};
    char* with[] = {path.data(), longer.data(), kolvex.data(), home.data(), nullptr};
    using List = std::vector<std::string>;
    EXPECT_EQ(host::dosEnvironment(without, false), List{});
    EXPECT_EQ(host::dosEnvironment(without, true), List{"KOLVEX=PRECISE"});
    EXPECT_EQ(host::dosEnvironment(with, false), List{"KOLVEX=precise"});
    EXPECT_EQ(host::dosEnvironment(with, true), List{"KOLVEX=PRECISE"});
    EXPECT_EQ(host::dosEnvironment(nullptr, false), List{});
}

TEST(HostOptions, VersionIsTheProgramsOwn) {
    auto memory = std::make_unique<bench::KolvexMemory>();
    bench::Kolvex k(*memory);
    EXPECT_EQ(std::string(k.panel.VersionText).rfind(std::string("Kolvex v") + host::KolvexVersion + " ", 0), 0u)
        << k.panel.VersionText;
}

// ---- the result lines as text ------------------------------------------------

// The rows of the whole-run record fixture: the panel as Kolvex wrote it.
std::vector<std::string> recordedPanelRows() {
    const std::string record = testsupport::readBytes(std::string(KOLVEX_SOURCE_DIR) + "/tests/bench/fixtures/whole_run.rpt");
    const size_t t = record.find("\r\n\r\n") + 4;
    std::vector<std::string> rows;
    for (int row = 0; row < 25; ++row) rows.push_back(record.substr(t + 82 * row, 80));
    return rows;
}

const std::string RecordedResults =
    " Algorithm Data Read  Transfer ..  \u2248    1,213 kBytes/Sec\n"
    " Algorithm Data Write Transfer ..  \u2248    1,820 kBytes/Sec\n"
    " Composite R/W Rate { NORMALized } \u2248    1,365 kBytes/Sec\n"
    "\n"
    " Buffered 32kB Read  Transfer ...  \u2248    3,640 kBytes/Sec\n"
    " Buffered 32kB Write Transfer ...  \u2248    1,820 kBytes/Sec\n"
    " Composite R/W Rate { FAST Cache } \u2248    2,426 kBytes/Sec\n"
    "\n"
    " 32 Bit RAM to Video Data Transfer \u2248   14,560 kBytes/Sec\n"
    " 16 Bit RAM to Video Data Transfer \u2248   24,266 kBytes/Sec\n"
    "  8 Bit RAM to Video Data Transfer \u2248    9,100 kBytes/Sec\n"
    " 32 Bit RAM to  RAM  Data Transfer \u2248   72,800 kBytes/Sec\n"
    "  8 Bit Video to Video D. Transfer \u2248    6,066 kBytes/Sec\n"
    " Composite RAM/VIDEO Transfer Rate \u2248   18,200 kBytes/Sec\n"
    "\n"
    " Composite BUS Data Transfer Rate  \u2248    5,460 kBytes/Sec\n"
    " Start  1:05:09 pm         \u25BA    4.150  MIpS   \u25C4           Stop  1:06:02 pm\n";

// The lines of a finished panel, of one whose later lines have no figure
// yet (a label printed, its test under way, or nothing), and of no panel.
TEST(ResultText, TheLinesFilledOnThePanel) {
    const std::vector<std::string> panel = recordedPanelRows();
    ASSERT_TRUE(host::panelShown(panel));
    EXPECT_EQ(host::resultLinesText(panel), RecordedResults);

    // Buffered Write's label printed and its test under way; the rows below
    // as drawPanel left them.
    std::vector<std::string> partial = panel;
    partial[9] = partial[10] = partial[11] = std::string(1, '\xB3') + std::string(78, ' ') + '\xB3';
    partial[10].replace(10, bench::LabelLength, bench::ResultLines[bench::BufferedWrite].label, bench::LabelLength);
    for (int row = 13; row <= 20; ++row) partial[row] = partial[9];
    partial[21].replace(27, 30, std::string(30, ' '));
    EXPECT_EQ(host::resultLinesText(partial), RecordedResults.substr(0, RecordedResults.find("\n\n") + 1));

    // The title screen: no panel, no lines.
    std::vector<std::string> title(25, std::string(80, ' '));
    title[0].replace(0, 16, "Qorv {tm}  Terva");
    EXPECT_FALSE(host::panelShown(title));
    EXPECT_EQ(host::resultLinesText(title), "");
    std::vector<std::string> framed = panel;
    framed[1][79] = ' ';
    EXPECT_FALSE(host::panelShown(framed));
}

// Keys for a run on the virtual PC, then the end of input.
struct KeyList : vpc::Devices {
    std::deque<int> keys;
    int readKey() override {
        if (keys.empty()) return -1;
        int key = keys.front();
        keys.pop_front();
        return key;
    }
};

// What the watch keeps of a run: the result lines as they stood at the
// panel's last console output, so also after a failure that ends the run
// midway, none when the run never got to its panel; and whether the closing
// key was waited for.
TEST(RunWatch, KeepsTheLinesFilledAndTheClosingWait) {
    struct Case {
        const char* name;
        std::deque<int> keys;
        unsigned failingWrite;  // of the run's DOS writes, counted from 1; 0 for none
        size_t lines;           // result lines kept, the group breaks not counted
        bool closingKey;
    };
    const Case cases[] = {
        {"titled run", {'T', '\r', ' '}, 0, 14, true},
        {"bypassed run", {0x1B, ' '}, 0, 14, true},
        {"failed at the first buffered write", {0x1B, ' '}, 31 * 7 + 1, 3, false},
        {"input ended in the title", {'T'}, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::ScratchDir dir("kolvex-watch");
        KeyList keys;
        keys.keys = c.keys;
        host::RunWatch watch(keys, false);
        vpc::Config config;
        config.drives['C'] = dir.path();
        config.devices = &watch;
        if (c.failingWrite) config.faults.calls.push_back({0x40, c.failingWrite, pc::DosError::AccessDenied});
        vpc::VirtualPc pc(config);
        watch.attach(pc);
        const vpc::KolvexRun run = vpc::runKolvex(pc, "");
        const std::string lines = watch.resultLines();
        size_t count = 0;
        for (size_t at = 0; (at = lines.find('\n', at)) != std::string::npos; ++at)
            if (at > 0 && lines[at - 1] != '\n') ++count;
        EXPECT_EQ(count, c.lines) << lines;
        EXPECT_EQ(watch.closingKeyAwaited(), c.closingKey);
        if (c.lines == 3) EXPECT_EQ(lines.rfind(" Algorithm Data Read  Transfer ..  \u2248", 0), 0u) << lines;
        if (c.keys.front() == 'T' && c.closingKey) {
            // The same lines as the record's panel.
            const std::string record = testsupport::readBytes(dir / "KOLVEX.RPT");
            const size_t t = record.find("\r\n\r\n") + 4;
            std::vector<std::string> rows;
            for (int row = 0; row < 25; ++row) rows.push_back(record.substr(t + 82 * row, 80));
            EXPECT_EQ(lines, host::resultLinesText(rows));
        }
    }
}

// With tellWaits the watch says once that the run waits for its title and
// once that it waits for its closing key, on standard error.
TEST(RunWatch, TellsTheWaitsOnStandardError) {
    for (bool tell : {true, false}) {
        SCOPED_TRACE(tell);
        const testsupport::ScratchDir dir("kolvex-watch");
        KeyList keys;
        keys.keys = {'a', 'b', '\r', ' '};
        host::RunWatch watch(keys, tell);
        vpc::Config config;
        config.drives['C'] = dir.path();
        config.devices = &watch;
        vpc::VirtualPc pc(config);
        watch.attach(pc);
        // Standard error into a file for the run.
        const std::string said = (dir / "said").string();
        std::fflush(stderr);
        const int saved = ::dup(STDERR_FILENO);
        const int into = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(into, STDERR_FILENO);
        const vpc::KolvexRun run = vpc::runKolvex(pc, "");
        ::dup2(saved, STDERR_FILENO);
        ::close(into);
        ::close(saved);
        EXPECT_EQ(run.result.level, 0);
        EXPECT_EQ(testsupport::readBytes(said),
                  tell ? "kolvex: waiting for the title: type it and press Enter (Esc: no report)\n"
                         "kolvex: the run is over: press a key to end it\n"
                       : "");
    }
}

// Keys from a terminal that nothing translates: the bytes as the screen's
// own key reading gives them.
TEST(Keys, TerminalBytesAsDosKeys) {
    struct Case {
        std::string bytes;
        std::string dos;
    };
    const std::string x = std::string(1, '\0');
    const Case cases[] = {
        {"\r", "\r"},           {"a", "a"},
        {"\x7F", "\x08"},       {"\x08", "\x08"},
        {"\x1B", "\x1B"},       {"\x03", "\x03"},
        {"\x1B[D", x + "\x4B"}, {"\x1BOD", x + "\x4B"},
        {"\x1B[C", x + "\x4D"}, {"\x1B[A", x + "\x48"},
        {"\x1B[B", x + "\x50"}, {"\x1B[H", x + "\x47"},
        {"\x1B[1~", x + "\x47"}, {"\x1B[F", x + "\x4F"},
        {"\x1B[4~", x + "\x4F"}, {"\x1B[3~", x + "\x53"},
        {"\x1B[Z", x + "\x0F"}, {"\x1B[15~", x + "\x3F"},
        {"\x1B[99~", ""},        {"\u00E9", "\x82"},
        {"\u2248", "\xF7"},     {"\u20AC", ""},
        {"\xC3", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(host::terminalKeyBytes(c.bytes), c.dos) << c.bytes;
}

// Keys piped in: UTF-8 characters as their code page 437 bytes, those it
// lacks named and not taken, and every byte that is no UTF-8 character
// (a key file for DOS, an extended key's scan code) as it is.
TEST(Keys, PipedBytesAsDosKeys) {
    struct Case {
        std::string bytes;
        std::string dos;
        std::u32string notTaken;
    };
    const std::string x = std::string(1, '\0');
    const Case cases[] = {
        {"Caf\u00E9 \u20AC \u65E5\u672C\r x", "Caf\x82  \r x", U"\u20AC\u65E5\u672C"},
        {"Caf\x82\r x", "Caf\x82\r x", U""},                        // written for DOS
        {"\u2248\u00B1\u03C0\u2554", "\xF7\xF1\xE3\xC9", U""},
        {"\U0001F600.", ".", U"\U0001F600"},                       // four bytes, none in the code page
        {x + "\xC3\xA9", x + "\xC3\xA9", U""},                     // a scan code, then é's second byte alone
        {x + "\x48\u00E9", x + "\x48\x82", U""},
        {"\xC3(", "\xC3(", U""},                                    // a lead byte cut short
        {"\xC3\xC3\xA9", "\xC3\x82", U""},                          // one cut short, then é
        {"\xC0\x80\xE0\x80\x80", "\xC0\x80\xE0\x80\x80", U""},       // overlong forms are no UTF-8
        {"\xED\xA0\x80", "\xED\xA0\x80", U""},                       // nor is a surrogate
        {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80", U""},                // nor what lies past U+10FFFF
        {"ab\xE2\x82", "ab\xE2\x82", U""},                           // input ends inside a character
        {"\x1B\x03\x7F", "\x1B\x03\x7F", U""},
    };
    for (const Case& c : cases) {
        host::PipedKeys keys;
        std::string dos;
        std::u32string notTaken;
        for (char b : c.bytes) dos += keys.take(static_cast<uint8_t>(b), notTaken);
        dos += keys.end();
        EXPECT_EQ(dos, c.dos) << c.bytes;
        EXPECT_TRUE(notTaken == c.notTaken) << c.bytes;
    }
}

// A character typed that code page 437 lacks gives no key and is named;
// the line after the run names each once.
TEST(Keys, CharactersTheCodePageLacksAreNamed) {
    char32_t lacking = 0;
    EXPECT_EQ(host::terminalKeyBytes("\u20AC", &lacking), "");
    EXPECT_EQ(lacking, U'\u20AC');
    lacking = 0;
    EXPECT_EQ(host::terminalKeyBytes("\u00E9", &lacking), "\x82");
    EXPECT_EQ(host::terminalKeyBytes("\x1B[99~", &lacking), "");
    EXPECT_EQ(lacking, 0u) << "a key DOS has no code for is no character";
    EXPECT_EQ(host::dosKeyBytes(false, 0x65E5, &lacking), "");
    EXPECT_EQ(lacking, U'\u65E5');
    EXPECT_EQ(host::notTakenNotice(U""), "");
    EXPECT_EQ(host::notTakenNotice(U"\u20AC"), "kolvex: code page 437 has no \u20AC: that character was not taken\n");
    EXPECT_EQ(host::notTakenNotice(U"\u20AC\u65E5\u20AC\u672C"),
              "kolvex: code page 437 has no \u20AC \u65E5 \u672C: those characters were not taken\n");
}

// Every level either program can end with has its sentence, or the table
// says plainly that the host programs never end so.
TEST(LevelSentences, EveryLevelHasItsSentence) {
    const int kolvexLevels[] = {1, 2, 3, 4, 5, 6, 8, 9, 12, 15, 7, 95, 99, 103, 109, 129, 130, 131, 143};
    const int kolsnapLevels[] = {1, 2, 3, 4, 5, 6, 8, 9, 12, 15, 95, 96, 98, 99, 103};
    // Levels that only a way of ending of the host Kolvex's own gives.
    const std::pair<int, host::LevelCase> kolvexEnds[] = {
        {1, host::LevelCase::terminal},     {64, host::LevelCase::option},
        {74, host::LevelCase::output},      {255, host::LevelCase::inputend},
        {255, host::LevelCase::afterreport}, {255, host::LevelCase::ctrlc},
        {255, host::LevelCase::ctrlcafterreport},
    };
    for (int level : kolvexLevels) {
        host::LevelContext c;
        c.dosFile = "C:\\KOLVEX.RPT";
        EXPECT_FALSE(host::levelSentence(static_cast<uint8_t>(level), c).empty()) << "kolvex " << level;
    }
    for (auto [level, how] : kolvexEnds) {
        host::LevelContext c;
        c.how = how;
        EXPECT_FALSE(host::levelSentence(static_cast<uint8_t>(level), c).empty()) << "kolvex " << level;
    }
    for (int level : kolsnapLevels) {
        host::LevelContext c;
        c.kolsnap = true;
        EXPECT_FALSE(host::levelSentence(static_cast<uint8_t>(level), c).empty()) << "kolsnap " << level;
    }
    EXPECT_EQ(host::levelSentence(0, {}), "");
    // DOS's manual names no Linux variable, no host folder.
    for (const host::LevelMeaning& m : host::LevelMeanings) {
        EXPECT_EQ(std::string(m.dos).find("DOS_DRIVE"), std::string::npos) << m.level;
        EXPECT_EQ(std::string(m.dos).find('{'), std::string::npos) << m.level;
    }
}

// Each cause the host gives for a refusal that DOS calls access denied has
// a sentence of its own, and none calls a file read-only or a link where
// the cause is another.
TEST(LevelSentences, EachCauseOfARefusalHasItsOwnSentence) {
    using vpc::HostRefusal;
    struct Case {
        HostRefusal refusal;
        int error;
        bool isFolder;
        std::string says;  // words the sentence must hold
        bool readOnly, link;  // whether it may speak of either
    };
    const Case cases[] = {
        {HostRefusal::fileAppeared, EEXIST, false, "another program made it", false, false},
        {HostRefusal::fileRemoved, ENOENT, false, "another program removed it", false, false},
        {HostRefusal::folderNotWritable, EACCES, false, "The folder /x is read-only for you", true, false},
        {HostRefusal::fileNotWritable, EACCES, false, "/x/KOLVEX.RPT is read-only for you", true, false},
        {HostRefusal::readOnlyFileSystem, EROFS, false, "mounted read-only", true, false},
        {HostRefusal::diskFull, ENOSPC, false, "has no room for a new file /x/KOLVEX.RPT", false, false},
        {HostRefusal::becameLink, ELOOP, false, "became a symbolic link", false, true},
        {HostRefusal::other, EIO, false, "The host refused kolvex /x/KOLVEX.RPT: input/output error.", false, false},
        {HostRefusal::none, 0, true, "/x/KOLVEX.RPT is a folder, not a file", false, false},
    };
    std::set<std::string> sentences;
    for (const Case& c : cases) {
        vpc::ResolvedName name;
        name.dosName = "KOLVEX.RPT";
        name.driveMapped = name.rootFound = name.folderFound = true;
        name.folder = "/x";
        name.file = "/x/KOLVEX.RPT";
        name.refusal = c.refusal;
        name.hostError = c.error;
        name.isFolder = c.isFolder;
        host::LevelContext context;
        context.dosFile = "KOLVEX.RPT";
        context.hostFile = name;
        const std::string sentence = host::levelSentence(5, context);
        SCOPED_TRACE(sentence);
        EXPECT_NE(sentence.find(c.says), std::string::npos);
        EXPECT_EQ(sentence.find("read-only") != std::string::npos, c.readOnly);
        EXPECT_EQ(sentence.find("link") != std::string::npos, c.link);
        EXPECT_TRUE(sentences.insert(sentence).second) << "said for another cause too";
    }
}

// The sentence names the file where the virtual PC's file layer found it.
// Each case makes a program's calls on a PC whose C: holds a read-only
// KOLVEX.RPT, a link out of the drive, a link to nothing and the folder of
// D:, whose E: is a folder that is not there and F: a file: the file opened
// for writing, created when not found; then the hook names it (or
// `hooked`). C: may instead be a folder removed since the start, or none
// (started in a folder already removed).
TEST(LevelSentences, TheFileItsFolderAndItsDrive) {
    namespace fs = std::filesystem;
    const testsupport::ScratchDir scratch("kolvex-levels");
    const testsupport::ScratchDir outside("kolvex-levels-out");
    const fs::path& dir = scratch.path();
    fs::create_directory(dir / "d");
    std::string readOnly = (dir / "KOLVEX.RPT").string();
    testsupport::writeBytes(readOnly, "");
    fs::permissions(readOnly, fs::perms::owner_read);
    testsupport::writeBytes(dir / "afile", "not a folder");
    testsupport::writeBytes(outside / "ELSE.RPT", "");
    fs::create_symlink(outside / "ELSE.RPT", dir / "LINK.RPT");
    fs::create_symlink(dir / "nothing", dir / "DEAD.RPT");
    struct Case {
        uint8_t level;
        bool kolsnap;
        std::string file;
        bool createRefused;  // the fault plan fails the create with 5
        host::LevelCase how;
        std::string sentence;
        std::string hooked;  // the name the hook gives, when not the file's
        char driveC = 'c';   // 'c' the scratch folder, 'g' a folder gone, 'n' none
        std::string typed;
    };
    const std::string d = (dir / "d").string(), c = dir.string();
    constexpr host::LevelCase Any = host::LevelCase::any;
    const Case cases[] = {
        {3, false, "\x11:\\$KX10B$  ", false, Any,
         "\"1\" is not a drive letter: a drive is one letter, as in kolvex d for drive D: (which DOS_DRIVE_D=DIR "
         "maps); kolvex alone tests C:, the current directory.", "", 'c', "1"},
        {3, false, "\x0F:\\$KX10B$  ", false, Any,
         "\"/\" is not a drive letter: a drive is one letter, as in kolvex d for drive D: (which DOS_DRIVE_D=DIR "
         "maps); kolvex alone tests C:, the current directory.", "", 'c', "/"},
        {3, false, "C:\\$KX10B$  ", false, Any,
         "The current folder " + c + "/gone was removed or renamed while kolvex ran: go to a folder that exists (cd) "
         "and run kolvex again.", "", 'g'},
        {3, true, "KOLSNAP.TXT", false, Any,
         "kolsnap was started in a folder that had been removed: go to a folder that exists (cd) and run kolsnap "
         "again.", "", 'n'},
        {3, false, "F:\\$KX10B$  ", false, Any,
         "DOS_DRIVE_F names " + c + "/afile, which is not a folder: map drive F: to a folder with DOS_DRIVE_F=DIR."},
        {5, false, "LINK.RPT", false, Any,
         c + "/LINK.RPT is a symbolic link that leads out of drive C: (" + c + "), and kolvex follows no link out of "
         "a drive: run kolvex in the folder the link leads to, or remove the link."},
        {5, true, "dead.rpt", false, Any,
         c + "/DEAD.RPT is a symbolic link to nothing (what it names does not exist): remove the link, and kolsnap "
         "makes a new file there."},
        {3, false, "Q:\\$KX10B$", false, Any,
         "Drive Q: is not mapped to a folder: C: is the current directory, and DOS_DRIVE_Q=DIR maps Q: to the folder DIR."},
        {3, false, "E:\\$KX10B$", false, Any,
         "The folder " + c + "/gone does not exist: create it, or map drive E: to another folder with DOS_DRIVE_E=DIR."},
        {3, true, "SUB\\OUT.TXT", false, Any,
         "The folder " + c + "/SUB does not exist: create it, or name a file in a folder that exists."},
        {5, false, "KOLVEX.RPT", false, Any,
         readOnly + " is read-only: make it writable (chmod u+w) or run kolvex in another folder."},
        // Refused with no cause the host knows (the fault plan's): nothing is guessed.
        {5, true, "D:snap.txt", true, Any,
         "DOS denied kolsnap access to " + d + "/SNAP.TXT in " + d +
             ": run kolsnap in a folder you can write to (or name another drive)."},
        {103, false, "D:\\$KX10B$", false, Any,
         "The disk holding " + d + " is full: only part of " + d + "/$KX10B$ was written; free some space there or name another drive."},
        {33, false, "KOLVEX.RPT", false, Any, "DOS ended kolvex with its error code 33 while it used " + c + "/KOLVEX.RPT."},
        {255, false, "", false, host::LevelCase::ctrlc, "Ctrl-C broke the run off."},
        {3, true, "", false, Any, "The name given to kolsnap is longer than 63 characters: give a shorter one."},
        // A name no file call gave last is named as the program named it.
        {6, false, "D:\\$KX10B$", false, Any,
         "DOS called a file handle invalid while kolvex used C:\\KOLVEX.RPT: this is a fault of kolvex, please report it.",
         "C:\\KOLVEX.RPT"},
    };
    for (const Case& k : cases) {
        vpc::Config config;
        const fs::path driveC = k.driveC == 'c' ? dir : k.driveC == 'g' ? dir / "gone" : fs::path();
        config.drives = {{'C', driveC}, {'D', dir / "d"}, {'E', dir / "gone"}, {'F', dir / "afile"}};
        if (k.createRefused) config.faults.calls.push_back({0x3C, 0, pc::DosError::AccessDenied});
        vpc::VirtualPc pc(std::move(config));
        const std::string hooked = k.hooked.empty() ? k.file : k.hooked;
        vpc::run(pc, "", [&] {
            if (!k.file.empty() && pc::dosOpen(k.file.c_str(), pc::OpenAccess::ReadWrite).failedWith(pc::DosError::FileNotFound))
                pc::dosCreate(k.file.c_str(), pc::FileAttribute::Normal);
            pc::errorReportHook(k.level, "Kolvex.Exe", hooked.empty() ? nullptr : hooked.c_str());
        });
        host::LevelContext context = host::levelContext(pc, k.kolsnap);
        context.how = k.how;
        context.typed = k.typed;
        EXPECT_EQ(host::levelSentence(k.level, context), k.sentence) << k.file;
    }
}

}  // namespace
