// End to end: build/host/kolvex and build/host/kolsnap in a real terminal, a
// tmux pane on a private server, driven with send-keys and read back with
// capture-pane. Every wait is bounded.
#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/shell.h"
#include "tests/support/tmux_pane.h"
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/result_lines.h"
#include "host_programs/host_run.h"
#include "codepage/cp437.h"
#include "host_programs/test_folder_lock.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using testsupport::haveTmux;
using testsupport::quote;
using testsupport::readBytes;
using testsupport::shell;

const std::string Kolvex = KOLVEX_BIN;
const std::string Kolsnap = KOLSNAP_BIN;

// A pane of the given size running a plain bash, its keys spaced as a
// person types them.
class Pane : public testsupport::TmuxPane {
public:
    Pane(int width, int height) : TmuxPane("kolvex-term", width, height, "exec bash --norc --noprofile") {
        ready = waitFor([](const std::vector<std::string>& s) { return !s.empty() && !s[0].empty(); }, 10s);
    }
    void key(const std::string& name) const {
        TmuxPane::key(name);
        std::this_thread::sleep_for(150ms);  // keys apart, as a person types them
    }
    // The terminal's modes as the shell's commands get them: a program that
    // left raw mode behind shows "-icanon -echo" here.
    std::string modes() const {
        // The marker is typed as :mo''des, so the command line itself, which
        // may wrap onto a row of its own, never reads as the answer.
        run("clear; stty -a | tr ' ;' '\\n\\n' | grep -x -e icanon -e -icanon -e echo -e -echo | tr '\\n' ' '; echo :mo''des");
        std::string found;
        waitFor(
            [&](const std::vector<std::string>& s) {
                for (const std::string& line : s)
                    if (line.size() > 6 && line.compare(line.size() - 6, 6, ":modes") == 0 && line[0] != '$') {
                        found = line;
                        return true;
                    }
                return false;
            },
            10s);
        return found;
    }

    bool ready = false;  // the shell's prompt showed
};

int secondsOfDay(const std::string& clock) {  // " 5:32:00 am"
    int hour = std::stoi(clock.substr(0, 2));
    int minute = std::stoi(clock.substr(3, 2)), second = std::stoi(clock.substr(6, 2));
    if (clock[9] == 'p' && hour != 12) hour += 12;
    return hour * 3600 + minute * 60 + second;
}

int nowSecondsOfDay() {
    time_t t = time(nullptr);
    tm local{};
    localtime_r(&t, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

std::string localDate() {  // as the panel's date shows it, without the day of the year
    time_t t = time(nullptr);
    tm local{};
    localtime_r(&t, &local);
    static const char* const Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s %s %2d %04d", Days[local.tm_wday], Months[local.tm_mon], local.tm_mday,
                  local.tm_year + 1900);
    return buf;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Cells of a line of UTF-8 text, one per character.
int cells(const std::string& text) {
    int n = 0;
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

const std::string Frame = "\u2502";
const std::string Blank78(78, ' ');

// The finished panel as the terminal shows it, row by row; extra = rows
// beyond 25. Before the closing key, so the closing prompt is on the message
// row.
void expectFinishedPanel(const std::vector<std::string>& s, int extra, bool skipped, int launched) {
    ASSERT_EQ(static_cast<int>(s.size()), 25 + extra);
    EXPECT_EQ(s[0], "     \u2591\u2591\u2591\u2591\u2592\u2592\u2592\u2592\u2593\u2593\u2593\u2593\u2502" +
                        std::string(16, ' ') + "Tervalinq" + std::string(16, ' ') +
                        "\u2502\u2593\u2593\u2593\u2593\u2592\u2592\u2592\u2592\u2591\u2591\u2591\u2591");
    EXPECT_EQ(s[1], "\u2552" + repeat("\u2550", 78) + "\u2555");
    EXPECT_EQ(s[2], Frame + "      Drive:\\Data \u2248  C:\\$KX10B$     Algorithm \u2248  4k +8k +(1k x4) +16k         " +
                        Frame);
    EXPECT_TRUE(std::regex_match(s[3], std::regex(Frame + "       Mirandole  \u2248   CPU AT   [ 0-9]{5} kB   g P0 S0 U ab    Verify OFF {10}" + Frame)))
        << s[3];

    struct Line {
        int row;
        std::string label;
        bool composite;
    };
    const Line lines[] = {
        {5, " Algorithm Data Read  Transfer .. ", false},  {6, " Algorithm Data Write Transfer .. ", false},
        {7, " Composite R/W Rate { NORMALized }", true},   {9, " Buffered 32kB Read  Transfer ... ", false},
        {10, " Buffered 32kB Write Transfer ... ", false}, {11, " Composite R/W Rate { FAST Cache }", true},
        {13, " 32 Bit RAM to Video Data Transfer", false}, {14, " 16 Bit RAM to Video Data Transfer", false},
        {15, "  8 Bit RAM to Video Data Transfer", false}, {16, " 32 Bit RAM to  RAM  Data Transfer", false},
        {17, "  8 Bit Video to Video D. Transfer", false}, {18, " Composite RAM/VIDEO Transfer Rate", true},
        {20, " Composite BUS Data Transfer Rate ", true},
    };
    // 21 cells: the sign, the figure right-aligned, the unit. Figures above
    // 65535 keep the width with more digits.
    const std::regex figure("\u2248 +[0-9]{1,3}(,[0-9]{3})* kBytes/Sec");
    for (const Line& l : lines) {
        const std::string& row = s[l.row];
        std::string left = Frame + (l.composite ? "       \u00BB " : "         ") + l.label + " ";
        std::string right = l.composite ? "  \u00AB          " + Frame : std::string(13, ' ') + Frame;
        ASSERT_EQ(row.rfind(left, 0), 0u) << "row " << l.row << ": " << row;
        ASSERT_GE(row.size(), left.size() + right.size());
        EXPECT_EQ(row.substr(row.size() - right.size()), right) << "row " << l.row << ": " << row;
        std::string middle = row.substr(left.size(), row.size() - left.size() - right.size());
        EXPECT_TRUE(std::regex_match(middle, figure)) << "row " << l.row << ": " << row;
        EXPECT_EQ(cells(middle), 21) << "row " << l.row << ": " << row;
    }
    for (int row : {4, 8, 12, 19}) EXPECT_EQ(s[row], Frame + Blank78 + Frame) << row;

    std::smatch m;
    ASSERT_TRUE(std::regex_match(s[21], m, std::regex(Frame + "  Start ([ 1][0-9]:[0-5][0-9]:[0-5][0-9] [ap]m) +"
                                                             "\u25BA *[0-9]+\\.[0-9]{3}  MIpS   \u25C4 +Stop "
                                                             "([ 1][0-9]:[0-5][0-9]:[0-5][0-9] [ap]m)   " + Frame)))
        << s[21];
    EXPECT_EQ(cells(s[21].substr(0, s[21].find("\u25BA"))), 29) << s[21];
    EXPECT_EQ(cells(s[21].substr(0, s[21].find("\u25C4"))), 48) << s[21];
    EXPECT_EQ(cells(s[21].substr(0, s[21].find("Stop"))), 60) << s[21];
    int start = secondsOfDay(m[1]), stop = secondsOfDay(m[2]), now = nowSecondsOfDay();
    if (now >= launched) {  // not across midnight
        EXPECT_GE(start, launched - 1);
        EXPECT_LE(start, stop);
        EXPECT_LE(stop, now + 1);
    }

    EXPECT_EQ(s[22 + extra], "\u2558" + repeat("\u2550", 78) + "\u255B");
    std::string message = skipped ? " \u25BA Report output skipped ..." : " \u25BA Writing Benchmark results to C:Kolvex.Rpt ...";
    EXPECT_EQ(s[23 + extra], message + " Press any key to continue \u25C4");
    EXPECT_EQ(s[24 + extra].rfind("  Kolvex v1.0B  DOS v6.22 ", 0), 0u) << s[24 + extra];
    EXPECT_EQ(s[24 + extra].substr(s[24 + extra].size() - 19, 15), localDate()) << s[24 + extra];
    for (int row = 22; row < 22 + extra; ++row) EXPECT_EQ(s[row], Frame + Blank78 + Frame) << row;
}

// The report: the title record, then the first 25 rows of the screen as
// Kolvex left them before the closing prompt.
void expectReport(const fs::path& file, const std::string& titleRecord, const std::vector<std::string>& panel) {
    std::string bytes = readBytes(file);
    ASSERT_EQ(bytes.size(), titleRecord.size() + 2052);
    EXPECT_EQ(bytes.substr(0, titleRecord.size()), titleRecord);
    for (int row = 0; row < 25; ++row) {
        std::string cells = bytes.substr(titleRecord.size() + 82 * row, 80);
        EXPECT_EQ(bytes.substr(titleRecord.size() + 82 * row + 80, 2), "\r\n");
        for (char& c : cells)
            if (c == '\0') c = ' ';
        std::string text = codepage::cp437ToUtf8(cells);
        text.erase(text.find_last_not_of(' ') + 1);
        std::string shown = panel[row];
        if (row == 23) shown = shown.substr(0, shown.find(" Press any key"));
        EXPECT_EQ(text, shown) << "report row " << row;
    }
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

// The one-tick notice the host prints on standard error after a normal end.
std::string oneTickNoticeText() {
    bench::KolvexMemory memory{};
    bench::Kolvex oneTickRun(memory);
    oneTickRun.lineTicks[bench::Video8] = 1;
    return host::oneTickNotice(oneTickRun);
}

// What standard error holds after a normal end with this report record: the
// one-tick notice exactly when a timed line shows its numerator, that is
// ended within one tick; nothing otherwise.
std::string noticeFor(const std::string& report, size_t titleSize) {
    bool oneTick = false;
    for (int line = 0; line < bench::ResultLineCount; ++line) {
        const bench::ResultLine& l = bench::ResultLines[line];
        if (l.divisor != bench::Divisor::Own) continue;
        std::string digits;
        for (char c : report.substr(titleSize + 82 * l.pos.row + 46, 9))
            if (c >= '0' && c <= '9') digits += c;
        oneTick = oneTick || digits == std::to_string(l.numerator);
    }
    return oneTick ? oneTickNoticeText() : "";
}

// The result lines a finished run writes before its termination line: the
// fourteen lines in the panel's order, its empty rows between the groups.
constexpr int ResultTextLines = 14 + 3;
const int ResultRows[ResultTextLines] = {5, 6, 7, -1, 9, 10, 11, -1, 13, 14, 15, 16, 17, 18, -1, 20, 21};

// `lines` are the result lines of the panel whose rows (UTF-8, as the
// terminal showed them or the record holds them) are `panel`: each labelled
// line is its label and figure as they stand on their row, the last the
// instruction rate's row from "Start" to the stop time.
void expectResultLines(const std::vector<std::string>& lines, const std::vector<std::string>& panel) {
    ASSERT_GE(lines.size(), static_cast<size_t>(ResultTextLines));
    const std::regex labelled(" [ 0-9A-Za-z/{}.]{33} \u2248 +[0-9]{1,3}(,[0-9]{3})* kBytes/Sec");
    const std::regex instruction(" Start [ 1][0-9]:[0-5][0-9]:[0-5][0-9] [ap]m +\u25BA *[0-9]+\\.[0-9]{3}  MIpS   \u25C4 +"
                                 "Stop [ 1][0-9]:[0-5][0-9]:[0-5][0-9] [ap]m");
    for (int i = 0; i < ResultTextLines; ++i) {
        const int row = ResultRows[i];
        if (row < 0) {
            EXPECT_EQ(lines[i], "") << "line " << i;
            continue;
        }
        EXPECT_TRUE(std::regex_match(lines[i], row == 21 ? instruction : labelled)) << lines[i];
        EXPECT_NE(panel[row].find(row == 21 ? lines[i].substr(1) : lines[i]), std::string::npos)
            << "line " << i << " is not on panel row " << row << ": " << panel[row];
    }
}

// A record's 25 rows as UTF-8 text (NUL cells show as blanks).
std::vector<std::string> recordRows(const std::string& report, size_t titleSize) {
    std::vector<std::string> rows;
    for (int row = 0; row < 25; ++row) rows.push_back(codepage::cp437ToUtf8(report.substr(titleSize + 82 * row, 80)));
    return rows;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Standard output of a finished run into a file: the result lines of the
// panel the record holds, then what Kolvex printed as it ended.
void expectOutputOfARun(const std::string& out, const std::string& report, size_t titleSize, const std::string& end) {
    ASSERT_GE(out.size(), end.size());
    EXPECT_EQ(out.substr(out.size() - end.size()), end);
    std::vector<std::string> lines = linesOf(out.substr(0, out.size() - end.size()));
    EXPECT_EQ(lines.size(), static_cast<size_t>(ResultTextLines));
    expectResultLines(lines, recordRows(report, titleSize));
}

// The user's screen is back, in the normal screen: cleared before the run,
// it holds the result lines of the panel the terminal showed last, what
// Kolvex printed as it ended, the one-tick notice when a transfer took one
// tick on this host, then the exit status.
void expectTerminalBack(const Pane& pane, const std::string& termination, const std::vector<std::string>& panel) {
    std::vector<std::string> s = pane.screen();
    ASSERT_GE(s.size(), static_cast<size_t>(ResultTextLines + 4));
    expectResultLines(s, panel);
    EXPECT_EQ(s[ResultTextLines], "");
    EXPECT_EQ(s[ResultTextLines + 1], termination);
    std::string notice = oneTickNoticeText();
    notice.pop_back();  // its newline
    const size_t status = ResultTextLines + (s[ResultTextLines + 2] == notice ? 3 : 2);
    EXPECT_EQ(s[status].rfind("rc=", 0), 0u) << s[status];
    EXPECT_EQ(pane.show("#{alternate_on}"), "0");
}

class HostTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    }

    // Kolvex in a pane of 80 x height: a title typed and edited with the
    // cursor keys, the finished panel, the report and the terminal back.
    void runWithTitle(int height) {
        Pane pane(80, height);
        ASSERT_TRUE(pane.ready);
        int launched = nowSecondsOfDay();
        pane.run("clear; " + Kolvex + "; echo rc=$?");
        ASSERT_TRUE(pane.waitForText("Press ESC to BYPASS", 15s)) << pane.tmux("capture-pane -p -t t");
        // "abc", two left, X, Home, Y, End, Z, Backspace: "YXc". An escape
        // sequence taken for Esc would blank the title or bypass the report.
        pane.type("abc");
        pane.key("Left");
        pane.key("Left");
        pane.type("X");
        pane.key("Home");
        pane.type("Y");
        pane.key("End");
        pane.type("Z");
        pane.key("BSpace");
        ASSERT_TRUE(pane.waitForText("? YXc", 5s));
        pane.key("Enter");
        ASSERT_TRUE(pane.waitForText("Press any key to continue", 120s)) << pane.tmux("capture-pane -p -t t");
        std::vector<std::string> panel = pane.screen();
        expectFinishedPanel(panel, height - 25, false, launched);
        pane.key("x");
        EXPECT_EQ(pane.exitStatus(10s), 0);
        expectTerminalBack(pane, "Kolvex termination Level   0", panel);
        expectReport(pane.dir / "KOLVEX.RPT", "? YXc \r\n\r\n", panel);
    }
};

TEST_F(HostTerminal, KolvexIn80x25) { runWithTitle(25); }

TEST_F(HostTerminal, KolvexIn80x50) { runWithTitle(50); }

TEST_F(HostTerminal, EscapeBypassesTitleAndReport) {
    Pane pane(80, 25);
    ASSERT_TRUE(pane.ready);
    int launched = nowSecondsOfDay();
    pane.run("clear; " + Kolvex + "; echo rc=$?");
    ASSERT_TRUE(pane.waitForText("Press ESC to BYPASS", 15s));
    pane.type("ab");
    ASSERT_TRUE(pane.waitForText("? ab", 5s));
    pane.key("Escape");  // with a title: blanks it and edits on
    pane.key("Escape");  // on an empty title: bypasses
    ASSERT_TRUE(pane.waitForText("Report output skipped", 10s));
    ASSERT_TRUE(pane.waitForText("Press any key to continue", 120s));
    const std::vector<std::string> panel = pane.screen();
    expectFinishedPanel(panel, 0, true, launched);
    pane.key("Enter");
    EXPECT_EQ(pane.exitStatus(10s), 0);
    expectTerminalBack(pane, "Kolvex termination Level   0", panel);
    EXPECT_FALSE(fs::exists(pane.dir / "KOLVEX.RPT"));
}

TEST_F(HostTerminal, CtrlCAndSignalsGiveTheTerminalBack) {
    Pane pane(80, 25);
    ASSERT_TRUE(pane.ready);
    const std::string normalModes = "icanon echo :modes";
    ASSERT_EQ(pane.modes(), normalModes);

    // Ctrl-C while the tests run.
    pane.run("clear; " + Kolvex + "; echo rc=$?");
    ASSERT_TRUE(pane.waitForText("Press ESC to BYPASS", 15s));
    pane.key("Escape");
    ASSERT_TRUE(pane.waitForText("\u2552\u2550\u2550", 10s));
    ASSERT_FALSE(pane.waitForText("Press any key", 0s));
    pane.key("C-c");
    EXPECT_EQ(pane.exitStatus(10s), 255);
    EXPECT_TRUE(pane.waitForText("^C", 0s));
    EXPECT_EQ(pane.show("#{alternate_on}"), "0");
    EXPECT_EQ(pane.modes(), normalModes);

    // Ctrl-C at the closing key: DOS's break.
    pane.run("clear; " + Kolvex + "; echo rc=$?");
    ASSERT_TRUE(pane.waitForText("Press ESC to BYPASS", 15s));
    pane.key("Escape");
    ASSERT_TRUE(pane.waitForText("Press any key to continue", 120s));
    pane.key("C-c");
    EXPECT_EQ(pane.exitStatus(10s), 255);
    EXPECT_TRUE(pane.waitForText("^C", 0s));
    EXPECT_FALSE(pane.waitForText("termination", 0s));
    EXPECT_EQ(pane.modes(), normalModes);

    // SIGTERM and SIGHUP at the title prompt.
    for (int sig : {SIGTERM, SIGHUP}) {
        pane.run("clear; sh -c 'echo $$ > kolvex.pid; exec " + Kolvex + "'; echo rc=$?");
        ASSERT_TRUE(pane.waitForText("Press ESC to BYPASS", 15s));
        pid_t pid = std::atoi(readBytes(pane.dir / "kolvex.pid").c_str());
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, sig), 0);
        EXPECT_EQ(pane.exitStatus(10s), 128 + sig);
        EXPECT_EQ(pane.show("#{alternate_on}"), "0");
        EXPECT_EQ(pane.modes(), normalModes);
    }
}

// Typed in the terminal: é is taken as code page 437's 82h; the euro and
// the two ideographs, which it lacks, are not, and standard error says so
// once the terminal is back.
TEST_F(HostTerminal, TypedCharactersTheCodePageLacksAreNamed) {
    Pane pane(80, 25);
    ASSERT_TRUE(pane.ready);
    pane.run("clear; " + Kolvex + "; echo rc=$?");
    ASSERT_TRUE(pane.waitForText("Press ESC to BYPASS", 15s));
    pane.type("Caf\u00E9 \u20AC \u65E5\u672C!");
    ASSERT_TRUE(pane.waitForText("? Caf\u00E9  !", 5s)) << pane.tmux("capture-pane -p -t t");
    pane.key("Enter");
    ASSERT_TRUE(pane.waitForText("Press any key to continue", 120s));
    pane.key("x");
    EXPECT_EQ(pane.exitStatus(10s), 0);
    EXPECT_TRUE(pane.waitForText("kolvex: code page 437 has no \u20AC \u65E5 \u672C: those characters were not taken", 0s))
        << pane.tmux("capture-pane -p -t t");
    const std::string title = "? Caf\x82  ! \r\n\r\n";
    EXPECT_EQ(readBytes(pane.dir / "KOLVEX.RPT").substr(0, title.size()), title);
}

TEST_F(HostTerminal, TooSmallTerminalIsRefused) {
    for (auto [w, h] : {std::pair{79, 25}, std::pair{80, 24}}) {
        Pane pane(w, h);
        ASSERT_TRUE(pane.ready);
        pane.run("clear; " + Kolvex + "; echo rc=$?");
        EXPECT_EQ(pane.exitStatus(10s), 1);
        EXPECT_TRUE(pane.waitForText("needs a screen of at least 80 x 25", 0s));
        EXPECT_FALSE(fs::exists(pane.dir / "$KX10B$"));
    }
}

TEST_F(HostTerminal, KolsnapCapturesThePanesFirstTenRows) {
    Pane pane(80, 25);
    ASSERT_TRUE(pane.ready);
    // Ten rows with glyphs of code page 437 and two more below them.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"\u2554\u2550\u2550\u2557 box \u255A\u2550\u2550\u255D", "\xC9\xCD\xCD\xBB box \xC8\xCD\xCD\xBC"},
        {"\u25BA arrows \u25C4 \u00AB\u00BB", "\x10 arrows \x11 \xAE\xAF"},
        {"shades \u2591\u2592\u2593\u2588", "shades \xB0\xB1\xB2\xDB"},
        {"caf\u00E9 na\u00EFve \u2248 \u00B1 \u03C0", "caf\x82 na\x8Bve \xF7 \xF1 \xE3"},
        {"row five", "row five"},
        {"", ""},
        {"   indented seven", "   indented seven"},
        {std::string(80, '='), std::string(80, '=')},
        {"row nine", "row nine"},
        {"row ten", "row ten"},
        {"row eleven", "row eleven"},
        {"row twelve", "row twelve"},
    };
    std::string printf = "printf '%s\\n'";
    for (const auto& r : rows) printf += " " + quote(r.first);
    pane.run("clear; " + printf + "; " + Kolsnap + " snap.txt; echo rc=$?");
    EXPECT_EQ(pane.exitStatus(10s), 0);

    std::string bytes = readBytes(pane.dir / "SNAP.TXT");
    const std::string head = "\x0C\r\n\n\x10 Output to SNAP.TXT   on ";
    ASSERT_EQ(bytes.size(), 58u + 8 + 820);
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    EXPECT_EQ(bytes.substr(head.size(), 15), localDate());
    EXPECT_EQ(bytes.substr(head.size() + 15, 6), "   at ");
    EXPECT_TRUE(std::regex_match(bytes.substr(head.size() + 21, 11), std::regex("[ 1][0-9]:[0-5][0-9]:[0-5][0-9] [ap]m")));
    EXPECT_EQ(bytes.substr(head.size() + 32, 4), "\r\n\r\n");
    for (int r = 0; r < 10; ++r) {
        std::string expected = rows[r].second;
        expected.resize(80, ' ');
        EXPECT_EQ(bytes.substr(66 + 82 * r, 80), expected) << "row " << r;
        EXPECT_EQ(bytes.substr(66 + 82 * r + 80, 2), "\r\n");
    }
}

// Output redirected, keys from the terminal: nothing is drawn, and the keys
// arrive as in a normal run (Enter as CR, an arrow key as its DOS code, not
// Esc), so a title typed blind and Enter give a report.
TEST_F(HostTerminal, RedirectedOutputTakesKeysFromTheTerminal) {
    Pane pane(80, 25);
    ASSERT_TRUE(pane.ready);
    const std::string tty = pane.show("#{pane_tty}");
    pane.run("clear; " + Kolvex + " > out.txt 2> err.txt; echo rc=$?");
    // Ready for keys once it has taken the terminal out of line mode.
    int status = -1;
    bool raw = false;
    for (int i = 0; i < 100 && !raw; ++i) {
        raw = shell("stty -F " + quote(tty) + " -a", &status).find("-icanon") != std::string::npos;
        if (!raw) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(raw);
    pane.type("Blind titel");
    pane.key("Left");
    pane.key("Right");
    pane.key("BSpace");
    pane.key("BSpace");
    pane.type("le");
    pane.key("Enter");
    ASSERT_TRUE(pane.waitFor(
        [&](const std::vector<std::string>&) { return fs::exists(pane.dir / "KOLVEX.RPT"); }, 120s));
    pane.key("x");
    EXPECT_EQ(pane.exitStatus(60s), 0);
    std::string report = readBytes(pane.dir / "KOLVEX.RPT");
    const std::string title = "? Blind title \r\n\r\n";
    ASSERT_EQ(report.size(), title.size() + 2052);
    EXPECT_EQ(report.substr(0, title.size()), title);
    expectOutputOfARun(readBytes(pane.dir / "out.txt"), report, title.size(), "\nKolvex termination Level   0\n");
    EXPECT_EQ(readBytes(pane.dir / "err.txt"), noticeFor(report, title.size()));
}

// Output redirected, standard error the terminal: nothing is drawn, and a
// line there says when the run waits for its title and for its closing key.
TEST_F(HostTerminal, RedirectedOutputSaysWhatTheRunWaitsFor) {
    Pane pane(80, 25);
    ASSERT_TRUE(pane.ready);
    pane.run("clear; " + Kolvex + " > out.txt; echo rc=$?");
    ASSERT_TRUE(pane.waitForText("kolvex: waiting for the title: type it and press Enter (Esc: no report)", 15s))
        << pane.tmux("capture-pane -p -t t");
    EXPECT_FALSE(pane.waitForText("press a key to end it", 0s));
    pane.type("Told");
    pane.key("Enter");
    ASSERT_TRUE(pane.waitForText("kolvex: the run is over: press a key to end it", 120s)) << pane.tmux("capture-pane -p -t t");
    EXPECT_TRUE(fs::exists(pane.dir / "KOLVEX.RPT"));
    pane.key("x");
    EXPECT_EQ(pane.exitStatus(60s), 0);
    std::vector<std::string> s = pane.screen();
    ASSERT_GE(s.size(), 3u);
    EXPECT_EQ(s[0], "kolvex: waiting for the title: type it and press Enter (Esc: no report)");
    EXPECT_EQ(s[1], "kolvex: the run is over: press a key to end it");
    EXPECT_EQ(s[2].find("termination"), std::string::npos) << "the termination line went to the terminal";
}

// A failure ends with the termination line, then one sentence on standard
// error that says what went wrong and what to do.
TEST_F(HostTerminal, FailuresEndWithTheirSentence) {
    struct Case {
        std::string name;
        std::string setUp;    // shell commands run in the pane's folder first
        std::string command;  // how Kolvex is started
        int level;
        std::string sentence;  // with DIR for the pane's folder
        bool recordFails = false;  // the run gets as far as its record
    };
    // A folder that its user cannot write: root writes anywhere, so as root
    // Kolvex runs as nobody there, from a copy that nobody can reach (the
    // build may lie under a closed home directory).
    std::string asUser;
    std::optional<testsupport::ScratchDir> binDir;
    if (geteuid() == 0) {
        binDir.emplace("kolvex-bin");
        fs::copy_file(Kolvex, *binDir / "kolvex");
        fs::permissions(binDir->path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
        asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups " + quote((*binDir / "kolvex").string());
    }
    const Case cases[] = {
        {"unmapped drive", "", Kolvex + " d", 3,
         "Drive D: is not mapped to a folder: C: is the current directory, and DOS_DRIVE_D=DIR maps D: to the folder DIR."},
        {"read-only folder", "mkdir ro && chmod 555 ro && chmod 755 . && cd ro", asUser.empty() ? Kolvex : asUser, 5,
         "The folder DIR/ro is read-only for you, so kolvex cannot make DIR/ro/$KX10B$ there: make it writable (chmod "
         "u+w) or run kolvex in a folder you can write to (or name another drive)."},
        {"read-only report", ": > KOLVEX.RPT && chmod 444 KOLVEX.RPT", Kolvex, 5,
         "DIR/KOLVEX.RPT is read-only: make it writable (chmod u+w) or run kolvex in another folder.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pane pane(80, 25);
        ASSERT_TRUE(pane.ready);
        std::string sentence = c.sentence;
        for (size_t at; (at = sentence.find("DIR/")) != std::string::npos;)
            sentence.replace(at, 3, pane.dir.string());
        pane.run("clear; " + (c.setUp.empty() ? "" : c.setUp + "; ") + c.command + "; echo rc=$?");
        ASSERT_TRUE(pane.waitForText("Press ESC to BYPASS", 15s)) << pane.tmux("capture-pane -p -t t");
        pane.type("Failing");
        pane.key("Enter");
        std::vector<std::string> panel;
        if (c.recordFails) {
            // The record could not be written: the panel stays, its message
            // row as it was and the closing prompt after it, until a key.
            ASSERT_TRUE(pane.waitForText("Press any key to continue", 120s)) << pane.tmux("capture-pane -p -t t");
            panel = pane.screen();
            EXPECT_EQ(panel[23], " \u25BA Writing Benchmark results to C:Kolvex.Rpt ... Press any key to continue \u25C4");
            EXPECT_EQ(pane.exitStatus(0s), -1) << "the run ended before its key";
            pane.key("x");
        }
        EXPECT_EQ(pane.exitStatus(120s), c.level) << pane.tmux("capture-pane -p -t t");
        // The result lines filled (none when the disk tests could not
        // start), the termination line, the sentence (rows joined where it
        // wrapped), then the status.
        std::vector<std::string> s = linesOf(pane.tmux("capture-pane -p -J -t t"));
        const size_t at = c.recordFails ? ResultTextLines : 0;
        ASSERT_GE(s.size(), at + 4);
        if (c.recordFails) expectResultLines(s, panel);
        char line[40];
        std::snprintf(line, sizeof line, "Kolvex termination Level %3d", c.level);
        EXPECT_EQ(s[at], "");
        EXPECT_EQ(s[at + 1], line);
        EXPECT_EQ(s[at + 2], sentence);
        EXPECT_EQ(s[at + 3], "rc=" + std::to_string(c.level));
    }
}

// --help and --version print, exit 0 and leave the folder as it was; any
// other argument is still the command tail.
TEST_F(HostTerminal, HelpAndVersionTouchNoFile) {
    Pane pane(80, 25);
    ASSERT_TRUE(pane.ready);
    // What a command printed and its status go outside the pane's folder,
    // which must stay empty; the status file tells that the command ended.
    const testsupport::ScratchDir outside("kolvex-said");
    const fs::path said = outside / "said", status = outside / "rc";
    auto runToEnd = [&](const std::string& command) {
        fs::remove(status);
        pane.run("clear; " + command + " > " + quote(said.string()) + "; echo $? > " + quote(status.string()));
        std::string rc;
        pane.waitFor(
            [&](const std::vector<std::string>&) {
                rc = readBytes(status);
                return !rc.empty() && rc.back() == '\n';
            },
            10s);
        return rc.empty() ? -1 : std::atoi(rc.c_str());
    };
    struct Case {
        std::string command;
        std::string shows;
    };
    const Case cases[] = {
        {Kolvex + " --help", "Usage: kolvex [--precise] [D]"},
        {Kolvex + " -h", "Usage: kolvex [--precise] [D]"},
        {Kolvex + " --version", "kolvex 1.0B"},
        {Kolsnap + " --help", "Usage: kolsnap [FILE]"},
        {Kolsnap + " -h", "Usage: kolsnap [FILE]"},
        {Kolsnap + " --version", "kolsnap 1.0B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(runToEnd(c.command), 0);
        EXPECT_EQ(readBytes(said).rfind(c.shows, 0), 0u);
        EXPECT_TRUE(fs::is_empty(pane.dir));
    }
    // Kolsnap's file name is still its command tail.
    EXPECT_EQ(runToEnd(Kolsnap + " out.txt"), 0);
    EXPECT_TRUE(fs::exists(pane.dir / "OUT.TXT"));
}

// Outside tmux and the Linux console Kolsnap has no screen to read: it says
// so, writes nothing and ends with 96.
TEST_F(HostTerminal, KolsnapWithoutAScreenSaysSo) {
    Pane pane(80, 25);
    ASSERT_TRUE(pane.ready);
    pane.run("clear; env -u TMUX -u TMUX_PANE " + Kolsnap + "; echo rc=$?");
    EXPECT_EQ(pane.exitStatus(10s), 96);
    EXPECT_TRUE(pane.waitForText("There is no screen to read: kolsnap captures the tmux pane or the Linux", 0s));
    EXPECT_FALSE(fs::exists(pane.dir / "KOLSNAP.TXT"));
}

// A refused file is named as DOS found it on the host (any case, the name
// cut to 8.3, ".." followed), with the advice for what refused it: the
// file on disk that is read-only, not a folder that is not.
TEST_F(HostTerminal, KolsnapNamesTheFileDosFound) {
    struct Case {
        std::string setUp;  // shell commands run in the pane's folder first
        std::string name;   // given to Kolsnap
        std::string sentence;  // with DIR for the pane's folder
    };
    const Case cases[] = {
        {": > kolsnap.txt && chmod 444 kolsnap.txt", "",
         "DIR/kolsnap.txt is read-only: make it writable (chmod u+w) or run kolsnap in another folder."},
        {": > LONGNAMEXYZ.TXT && : > LONGNAME.TXT && chmod 444 LONGNAME.TXT", "LONGNAMEXYZ.TXT",
         "DIR/LONGNAME.TXT is read-only: make it writable (chmod u+w) or run kolsnap in another folder."},
        {"mkdir sub && : > X && chmod 444 X", "'SUB\\..\\X'",
         "DIR/X is read-only: make it writable (chmod u+w) or run kolsnap in another folder."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setUp);
        Pane pane(80, 25);
        ASSERT_TRUE(pane.ready);
        std::string sentence = c.sentence;
        sentence.replace(sentence.find("DIR/"), 3, pane.dir.string());
        pane.run("clear; " + c.setUp + "; " + Kolsnap + " " + c.name + " 2> err.txt; echo rc=$?");
        EXPECT_EQ(pane.exitStatus(10s), 5) << pane.tmux("capture-pane -p -t t");
        EXPECT_EQ(readBytes(pane.dir / "err.txt"), sentence + "\n");
    }
}

// Without a terminal: keys from a pipe, nothing drawn, the termination line
// on standard output.
TEST(HostScripted, KeysFromAPipeInAnEmptyDirectory) {
    const testsupport::ScratchDir scratch("kolvex-pipe");
    const fs::path& dir = scratch.path();
    int status = -1;
    shell("cd " + quote(dir.string()) + " && printf 'Piped title\\rx' | timeout 120 " + Kolvex + " > out.txt 2> err.txt", &status);
    EXPECT_EQ(status, 0);
    std::string report = readBytes(dir / "KOLVEX.RPT");
    const std::string title = "? Piped title \r\n\r\n";
    ASSERT_EQ(report.size(), title.size() + 2052);
    expectOutputOfARun(readBytes(dir / "out.txt"), report, title.size(), "\nKolvex termination Level   0\n");
    EXPECT_EQ(readBytes(dir / "err.txt"), noticeFor(report, title.size()));
    EXPECT_EQ(report.substr(0, title.size()), title);
    EXPECT_EQ(report.substr(title.size() + 82 * 2, 32), "\xB3      Drive:\\Data \xF7  C:\\$KX10B$");
    EXPECT_FALSE(fs::exists(dir / "$KX10B$"));

    // The keys end before the program does: a clean stop, not a hang.
    shell("cd " + quote(dir.string()) + " && printf 'abc' | timeout 60 " + Kolvex + " > out2.txt 2>/dev/null", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, 124) << "timed out";
    EXPECT_EQ(readBytes(dir / "out2.txt").find("termination"), std::string::npos);

    // Another drive by DOS_DRIVE_<LETTER>, and an unmapped one.
    fs::create_directory(dir / "d");
    shell("cd " + quote(dir.string()) + " && printf '\\033x' | DOS_DRIVE_D=" + quote((dir / "d").string()) + " timeout 120 " +
              Kolvex + " d > out3.txt",
          &status);
    EXPECT_EQ(status, 0);
    const std::string out3 = readBytes(dir / "out3.txt");
    const std::string end3 = "\nKolvex termination Level   0\n";
    ASSERT_GE(out3.size(), end3.size());
    EXPECT_EQ(out3.substr(out3.size() - end3.size()), end3);
    EXPECT_EQ(linesOf(out3).size(), static_cast<size_t>(ResultTextLines + 2)) << out3;
    shell("cd " + quote(dir.string()) + " && printf '\\033x' | timeout 60 " + Kolvex + " q > out4.txt 2> err4.txt", &status);
    EXPECT_EQ(status, 3);  // an unknown drive in a path: path not found, as on DOS
    EXPECT_EQ(readBytes(dir / "out4.txt"), "\nKolvex termination Level   3\n");
    EXPECT_EQ(readBytes(dir / "err4.txt"), "Drive Q: is not mapped to a folder: C: is the current directory, and "
                                           "DOS_DRIVE_Q=DIR maps Q: to the folder DIR.\n");

    // Kolsnap where no terminal can be read: nothing captured, nothing written.
    shell("cd " + quote(dir.string()) + " && env -u TMUX -u TMUX_PANE timeout 60 " + Kolsnap +
              " < /dev/null > out5.txt 2> err5.txt",
          &status);
    EXPECT_EQ(status, 96);
    EXPECT_EQ(readBytes(dir / "out5.txt"), "");
    EXPECT_EQ(readBytes(dir / "err5.txt"),
              "There is no screen to read: kolsnap captures the tmux pane or the Linux console it runs in; run it there.\n");
    EXPECT_FALSE(fs::exists(dir / "KOLSNAP.TXT"));
}

// What standard error says beside a run that goes on: keys that code page
// 437 lacks (piped as UTF-8, whose other characters become its bytes), and
// a drive given with more after its letter. Bytes that are no UTF-8, as a
// key file for DOS holds them, are keys as they are.
TEST(HostScripted, NoticesOfARunThatGoesOn) {
    struct Case {
        std::string name;
        std::string command;  // {kolvex} for the program
        std::string title;    // the record's title line
        std::string notice;   // standard error's first line
    };
    const Case cases[] = {
        {"UTF-8 keys", "printf 'Caf\303\251 \342\202\254 \346\227\245\346\234\254\r x' | {kolvex}",
         "? Caf\x82   \r\n\r\n", "kolvex: code page 437 has no \u20AC \u65E5 \u672C: those characters were not taken"},
        {"a key file for DOS", "printf 'Caf\202\r x' | {kolvex}", "? Caf\x82 \r\n\r\n", ""},
        {"more than a drive letter", "printf 'Drive\r x' | {kolvex} cd", "? Drive \r\n\r\n",
         "kolvex: only the first character of \"cd\" counts: the test drive is C:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::ScratchDir scratch("kolvex-notices");
        std::string command = c.command;
        command.replace(command.find("{kolvex}"), 8, "timeout 120 " + Kolvex);
        int status = -1;
        shell("cd " + quote(scratch.path().string()) + " && { " + command + "; } > out.txt 2> err.txt", &status);
        EXPECT_EQ(status, 0);
        const std::string report = readBytes(scratch / "KOLVEX.RPT");
        EXPECT_EQ(report.substr(0, c.title.size()), c.title);
        EXPECT_EQ(report.size(), c.title.size() + 2052);
        const std::vector<std::string> err = linesOf(readBytes(scratch / "err.txt"));
        const std::string first = err.empty() ? "" : err.front();
        if (c.notice.empty()) EXPECT_EQ(first.rfind("kolvex: code page", 0), std::string::npos) << first;
        else EXPECT_EQ(first, c.notice);
    }
}

// The sentences of runs that end without a terminal, each a true one with
// advice that works: an unknown option (nothing run), a drive that is no
// letter, standard output that takes nothing, input that ends after the
// record, the current folder gone before the run or during it, a drive
// mapped to a file, a report name that is a link out of the drive or to
// nothing.
TEST(HostScripted, SentencesOfRunsThatEndEarly) {
    const testsupport::ScratchDir outside("kolvex-outside");
    testsupport::writeBytes(outside / "ELSE.RPT", "");
    struct Case {
        std::string name;
        std::string command;  // in a new folder, {dir}; {kolvex} for the program
        int status;
        std::string sentence;  // the last line on standard error, {dir} for the folder
    };
    const std::string O = outside.path().string();
    const Case cases[] = {
        {"unknown option", "{kolvex} --bogus", 64, "kolvex: unknown option --bogus (kolvex --help lists the options)"},
        {"unknown short option", "{kolvex} d -p", 64, "kolvex: unknown option -p (kolvex --help lists the options)"},
        {"option mistyped", "{kolvex} --precis", 64, "kolvex: unknown option --precis (kolvex --help lists the options)"},
        {"a digit for the drive", "printf '\\033x' | {kolvex} 1", 3,
         "\"1\" is not a drive letter: a drive is one letter, as in kolvex d for drive D: (which DOS_DRIVE_D=DIR maps); "
         "kolvex alone tests C:, the current directory."},
        {"DOS's help switch", "printf '\\033x' | {kolvex} /?", 3,
         "\"/\" is not a drive letter: a drive is one letter, as in kolvex d for drive D: (which DOS_DRIVE_D=DIR maps); "
         "kolvex alone tests C:, the current directory."},
        {"standard output full", "printf '\\033x' | {kolvex} > /dev/full", 74,
         "kolvex cannot write standard output: what it prints there (the figures and the termination line) is lost; "
         "send it to a terminal, a file or a pipe that takes it."},
        {"input ended after Enter", "printf 'Whole\\r' | {kolvex}", 255,
         "Standard input ended at the closing key, after kolvex had written the run's record to {dir}/KOLVEX.RPT: the "
         "report is whole; end the keys with one more after the title's Enter to end with 0."},
        {"Ctrl-C as the closing key", "printf 'Whole\\r\\003' | {kolvex}", 255,
         "Ctrl-C broke the run off at the closing key, after kolvex had written the run's record to {dir}/KOLVEX.RPT: "
         "the report is whole."},
        {"started in a removed folder", "mkdir gone && cd gone && rmdir ../gone && printf '\\033x' | {kolvex}", 3,
         "kolvex was started in a folder that had been removed: go to a folder that exists (cd) and run kolvex again."},
        {"current folder removed during the run",
         "mkdir gone && (cd gone && { sleep 1; printf '\\033x'; } | {kolvex} 2> {dir}/err; echo $? > {dir}/rc) & "
         // The run's lock on its test folder is in it: once it is there, it goes with the folder.
         "for i in $(seq 200); do [ -e gone/" + std::string(host::TestFolderLockName) + " ] && break; sleep 0.05; "
         "done; rm gone/" + host::TestFolderLockName + " && rmdir gone; wait; cat err >&2; exit $(cat rc)",
         3, "The current folder {dir}/gone was removed or renamed while kolvex ran: go to a folder that exists (cd) and run "
            "kolvex again."},
        {"drive mapped to a file", ": > afile && printf '\\033x' | DOS_DRIVE_D={dir}/afile {kolvex} d", 3,
         "DOS_DRIVE_D names {dir}/afile, which is not a folder: map drive D: to a folder with DOS_DRIVE_D=DIR."},
        {"report a link out of the drive", "ln -s " + O + "/ELSE.RPT KOLVEX.RPT && printf 'T\\r x' | {kolvex}", 5,
         "{dir}/KOLVEX.RPT is a symbolic link that leads out of drive C: ({dir}), and kolvex follows no link out of a "
         "drive: run kolvex in the folder the link leads to, or remove the link."},
        {"report a link to nothing", "ln -s NOTHING KOLVEX.RPT && printf 'T\\r x' | {kolvex}", 5,
         "{dir}/KOLVEX.RPT is a symbolic link to nothing (what it names does not exist): remove the link, and kolvex "
         "makes a new file there."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::ScratchDir scratch("kolvex-ends");
        const std::string dir = scratch.path().string();
        auto filled = [&](std::string text) {
            for (const auto& [from, to] : {std::pair<std::string, std::string>{"{kolvex}", "timeout 120 " + Kolvex},
                                           {"{dir}", dir}})
                for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
            return text;
        };
        int status = -1;
        shell("cd " + quote(dir) + " && { " + filled(c.command) + "; } > out.txt 2> err.txt", &status);
        EXPECT_EQ(status, c.status);
        std::vector<std::string> err = linesOf(readBytes(scratch / "err.txt"));
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.back(), filled(c.sentence));
        if (c.status == 64) {
            EXPECT_EQ(readBytes(scratch / "out.txt"), "");
            EXPECT_EQ(err.size(), 1u);
            EXPECT_FALSE(fs::exists(scratch / "KOLVEX.RPT"));
            EXPECT_FALSE(fs::exists(scratch / "$KX10B$"));
        }
        if (c.status == 255) EXPECT_EQ(readBytes(scratch / "KOLVEX.RPT").size(), std::string("? Whole \r\n\r\n").size() + 2052);
    }
}

}  // namespace
