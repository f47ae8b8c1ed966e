#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/report/fixture_files.h"
#include "tests/support/files.h"
#include "tests/support/shell.h"
#include "tools/report/cp437.h"
#include "tools/report/references.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

using testsupport::readBytes;

class ReportCli : public ::testing::Test {
protected:
    // In the test's own folder, which holds no report unless the test puts
    // one there.
    Outcome run(const std::string& args, const std::string& env = "") {
        std::string cmd = "cd " + dir.path().string() + " && " + (env.empty() ? "" : "env " + env + " ") +
                          std::string(KOLVEX_REPORT_BINARY) + " " + args + " 2>" + (dir / "err").string();
        Outcome o{};
        o.out = testsupport::shell(cmd, &o.status);
        o.err = readBytes(dir / "err");
        return o;
    }

    fs::path write(const std::string& name, const std::string& bytes) {
        fs::path p = dir / name;
        testsupport::writeBytes(p, bytes);
        return p;
    }

    testsupport::ScratchDir dir{"kolvex-report-cli"};
};

const std::string Fixtures = REPORT_FIXTURES;

TEST_F(ReportCli, WholeFilesExitZero) {
    Outcome o = run(Fixtures + "/one.Rpt " + Fixtures + "/tall.Rpt");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_NE(o.out.find("Composite BUS Data Transfer Rate"), std::string::npos);
    // An instruction rate of 3300 MIpS in the one form of the figures.
    EXPECT_NE(o.out.find("3,300.000"), std::string::npos);
    EXPECT_NE(o.out.find("vs #1"), std::string::npos);
}

TEST_F(ReportCli, DamageIsNamedAndTheRestShown) {
    std::string bytes = fixtureBytes("two.Rpt");
    fs::path cut = write("cut.Rpt", bytes.substr(0, 2103 + 107 + 82 * 13 + 40));
    Outcome o = run(cut.string());
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "kolvex-report: " + cut.string() +
                         ": record 2, row 13 (offset 3276): the file ends in row 13, after 40 of its 82 bytes\n");
    EXPECT_NE(o.out.find("#2 (damaged)"), std::string::npos);
    EXPECT_NE(o.out.find("2,730"), std::string::npos);  // run 2's read figure, from row 5
}

TEST_F(ReportCli, UsageAndFileErrors) {
    struct Case {
        std::string args;
        int status;
        const char* err;
    };
    const Case cases[] = {
        {"", 2, "usage: kolvex-report"},
        {"--csv --json " + Fixtures + "/one.Rpt", 2, "--csv and --json exclude each other"},
        {"--svg", 2, "--svg needs a file name"},
        {"--bars " + Fixtures + "/one.Rpt", 2, "unknown option --bars"},
        {(dir / "none.Rpt").string() + " " + Fixtures + "/one.Rpt", 2, "none.Rpt: cannot read: No such file"},
        {write("empty.Rpt", "").string(), 1, "empty.Rpt: (offset 0): the file holds no report record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    }
    // A missing file does not keep the others from being shown.
    Outcome o = run((dir / "none.Rpt").string() + " " + Fixtures + "/one.Rpt");
    EXPECT_NE(o.out.find("12,345"), std::string::npos);
}

// A file that cannot be read is named with the system's reason; the files
// that can are still shown, and the status is 2.
TEST_F(ReportCli, UnreadableFilesAreSaidAndTheOthersShown) {
    const std::string one = Fixtures + "/one.Rpt";
    struct Case {
        std::string args;
        std::string err;
    };
    const Case cases[] = {
        {one + " " + dir.path().string(), "kolvex-report: " + dir.path().string() + ": cannot read: Is a directory\n"},
        {"/proc/self/mem " + one, "kolvex-report: /proc/self/mem: cannot read: Input/output error\n"},
        // A closed standard input is no empty one.
        {"- " + one + " <&-", "kolvex-report: -: cannot read: Bad file descriptor\n"},
        {(dir / "none.Rpt").string() + " " + one,
         "kolvex-report: " + (dir / "none.Rpt").string() + ": cannot read: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, c.err);
        EXPECT_NE(o.out.find("12,345"), std::string::npos) << o.out;  // one.Rpt's line 6
    }
    // A closed standard input alone: the error, not "no report record".
    Outcome o = run("- <&-");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "kolvex-report: -: cannot read: Bad file descriptor\n");
}

// Output that cannot be written is said, whatever was to be written, and
// the status is 2 even where damage alone would make it 1.
TEST_F(ReportCli, OutputThatCannotBeWrittenIsSaid) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const std::string one = Fixtures + "/one.Rpt";
    const std::string full = "kolvex-report: cannot write standard output: No space left on device\n";
    struct Case {
        std::string args;
        std::string err;
    };
    const Case cases[] = {
        {one + " >/dev/full", full},
        {"--csv " + one + " >/dev/full", full},
        {"--json --references >/dev/full", full},
        {"--help >/dev/full", full},
        {"--version >/dev/full", full},
        {write("empty.Rpt", "").string() + " " + one + " >/dev/full",
         "kolvex-report: " + (dir / "empty.Rpt").string() + ": (offset 0): the file holds no report record\n" + full},
        {one + " >&-", "kolvex-report: cannot write standard output: Bad file descriptor\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, c.err);
    }
    // The chart still goes to its file; one that cannot be made is said.
    fs::path svg = dir / "chart.svg";
    Outcome o = run("--svg " + svg.string() + " " + one + " >/dev/full");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(readBytes(svg).find("</svg>"), std::string::npos);
    o = run("--svg " + dir.path().string() + " " + one);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "kolvex-report: " + dir.path().string() + ": cannot write the chart: Is a directory\n");
}

size_t widestLine(const std::string& text) {
    size_t widest = 0, at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        widest = std::max(widest, report::displayWidth(text.substr(at, end - at)));
        at = end + 1;
    }
    return widest;
}

TEST_F(ReportCli, VersionAndHelp) {
    Outcome o = run("--version");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "kolvex-report 1.0B (reads the records of Kolvex v1.0B)\n");
    EXPECT_EQ(o.err, "");
    o = run("--help");
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("appends to KOLVEX.RPT"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("Kolvex.Rpt"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("  --version "), std::string::npos) << o.out;
    // What a range is of: the timed interval, click and all.
    EXPECT_NE(o.out.find("allow for the timed interval, which holds the start click"), std::string::npos) << o.out;
    // The references it carries by their machines, every line within 80
    // columns.
    EXPECT_NE(o.out.find("under Bochs at ips 7812500, 31250000 and 125000000"), std::string::npos) << o.out;
    EXPECT_LE(widestLine(o.out), 80u) << o.out;
}

TEST_F(ReportCli, FormatsAndChart) {
    fs::path svg = dir / "runs.svg";
    Outcome o = run("--csv --svg " + svg.string() + " " + Fixtures + "/two.Rpt");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.rfind("run,file,record,", 0), 0u);
    std::string chart = readBytes(svg);
    EXPECT_EQ(chart.rfind("<?xml", 0), 0u);
    EXPECT_NE(chart.find("</svg>"), std::string::npos);
    o = run("--json - < " + Fixtures + "/one.Rpt");
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("\"file\": \"-\""), std::string::npos);
    EXPECT_NE(o.out.find("\"value\": 4.150"), std::string::npos);
}

size_t count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// Standard output is a pipe here: COLUMNS sets the width, else 80.
TEST_F(ReportCli, TheTableFitsColumnsElse80) {
    struct Case {
        const char* env;
        const char* args;
        size_t width;
        size_t blocks;
    };
    // One run and the eighteen references.
    const Case cases[] = {
        {"COLUMNS=80", "--references", 80, 18},
        {"COLUMNS=120", "--references", 120, 5},
        {"COLUMNS=", "--references", 80, 18},
        {"COLUMNS=wide", "--references", 80, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.env) + " " + c.args);
        Outcome o = run(std::string(c.args) + " " + Fixtures + "/one.Rpt", c.env);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_LE(widestLine(o.out), c.width) << o.out;
        EXPECT_GT(widestLine(o.out), c.width - 20) << o.out;
        // Each block opens with the run numbers and has the labels.
        EXPECT_EQ(count(o.out, "\nInstruction rate "), c.blocks) << o.out;
    }
    // --wide keeps the nineteen runs side by side.
    Outcome o = run("--wide --references " + Fixtures + "/one.Rpt", "COLUMNS=80");
    EXPECT_EQ(count(o.out, "\nInstruction rate "), 1u);
    EXPECT_GT(widestLine(o.out), 80u);
    EXPECT_NE(o.out.find("#19"), std::string::npos);
}

TEST_F(ReportCli, ReferencesFollowTheRuns) {
    // The built-in records are the project's files, byte for byte: DOSBox's
    // tick records, its precise ones, then QEMU's, then Bochs's.
    const std::string ticks = readBytes(REFERENCES_FILE), precise = readBytes(PRECISE_REFERENCES_FILE),
                      qemu = readBytes(QEMU_REFERENCES_FILE), bochs = readBytes(BOCHS_REFERENCES_FILE);
    ASSERT_FALSE(ticks.empty());
    ASSERT_FALSE(precise.empty());
    ASSERT_FALSE(qemu.empty());
    ASSERT_FALSE(bochs.empty());
    EXPECT_EQ(report::referenceRecords(), ticks + precise + qemu + bochs);

    Outcome o = run("--json --references " + Fixtures + "/one.Rpt");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(count(o.out, "\"reference\": true"), 18u);
    EXPECT_EQ(count(o.out, "\"reference\": false"), 1u);
    // The user's run first, then the references: DOSBox by its cycles, by
    // ticks and then precise, then QEMU by its shift and Bochs by its ips,
    // slowest first, each title naming the machine and its setting, the
    // default run before the precise one. A run's DOSBox cycles are its
    // instruction rate: QEMU's and Bochs's less their timers' interrupts.
    struct Reference {
        std::string title;
        const char* timing;
        const char* cycles;
    };
    const std::string qemuShift = ", FreeDOS, icount shift ";
    const std::string bochsIps = ", FreeDOS, ips ";
    const Reference references[] = {
        {"DOSBox 0.74-3, cycles fixed 3000", "ticks", "3000"},
        {"DOSBox 0.74-3, cycles fixed 10000", "ticks", "10000"},
        {"DOSBox 0.74-3, cycles fixed 30000", "ticks", "30000"},
        {"DOSBox 0.74-3, cycles fixed 3000, precise", "precise", "3000"},
        {"DOSBox 0.74-3, cycles fixed 10000, precise", "precise", "10000"},
        {"DOSBox 0.74-3, cycles fixed 30000, precise", "precise", "30000"},
        {qemuShift + "7: 7.8125 MIpS exactly", "ticks", "7800"},
        {qemuShift + "7: 7.8125 MIpS exactly, precise", "precise", "7800"},
        {qemuShift + "5: 31.25 MIpS exactly", "ticks", "31200"},
        {qemuShift + "5: 31.25 MIpS exactly, precise", "precise", "31200"},
        {qemuShift + "3: 125 MIpS exactly", "ticks", "125000"},
        {qemuShift + "3: 125 MIpS exactly, precise", "precise", "125000"},
        {bochsIps + "7812500: 7.8125 MIpS exactly", "ticks", "7800"},
        {bochsIps + "7812500: 7.8125 MIpS exactly, precise", "precise", "7800"},
        {bochsIps + "31250000: 31.25 MIpS exactly", "ticks", "31200"},
        {bochsIps + "31250000: 31.25 MIpS exactly, precise", "precise", "31200"},
        {bochsIps + "125000000: 125 MIpS exactly", "ticks", "125000"},
        {bochsIps + "125000000: 125 MIpS exactly, precise", "precise", "125000"},
    };
    size_t previous = o.out.find("\"run\": 1, \"file\": \"" + Fixtures + "/one.Rpt\"");
    ASSERT_NE(previous, std::string::npos);
    for (const Reference& r : references) {
        SCOPED_TRACE(r.title);
        // QEMU's and Bochs's titles start with the emulator and its version:
        // "QEMU 7.2, FreeDOS, ...", "Bochs 2.7, FreeDOS, ...".
        size_t at = r.title.rfind("DOSBox", 0) == 0 ? o.out.find("\"title\": \"" + r.title + "\"", previous)
                                                    : o.out.find(r.title + "\"", previous);
        ASSERT_NE(at, std::string::npos);
        if (r.title.rfind("DOSBox", 0) != 0) {
            size_t open = o.out.rfind("\"title\": \"", at);
            EXPECT_EQ(o.out.substr(open + 10, 6), r.title.rfind(bochsIps, 0) == 0 ? "Bochs " : "QEMU 7");
            EXPECT_EQ(o.out.find('"', open + 10), at + r.title.size()) << "one title";
        }
        size_t end = o.out.find("\"figures\"", at);
        std::string fields = o.out.substr(at, end - at);
        EXPECT_NE(fields.find(std::string("\"timing\": \"") + r.timing + "\""), std::string::npos) << fields;
        EXPECT_NE(fields.find(std::string("\"dosbox_cycles\": ") + r.cycles + ","), std::string::npos) << fields;
        previous = at;
    }
    EXPECT_NE(o.out.find("\"file\": \"reference\""), std::string::npos);
}

TEST_F(ReportCli, RangesAndLogarithmicChart) {
    fs::path svg = dir / "log.svg";
    Outcome o = run("--ranges --log --svg " + svg.string() + " " + Fixtures + "/dosbox_two_runs.Rpt", "COLUMNS=100");
    EXPECT_EQ(o.status, 0) << o.err;
    // 36400 over 7 ticks at 10000 cycles: 5,200 up to 36400 / 6.
    EXPECT_NE(o.out.find("5,200\u20136,067"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("range: "), std::string::npos);
    std::string notes = o.out.substr(o.out.find("range: "));
    for (char& c : notes)
        if (c == '\n') c = ' ';
    EXPECT_NE(notes.find("for its timed interval, which holds the test's start click"), std::string::npos) << notes;
    std::string chart = readBytes(svg);
    EXPECT_NE(chart.find("(logarithmic axes)"), std::string::npos);
    EXPECT_NE(chart.find("class=\"whisker\""), std::string::npos);
}

}  // namespace

namespace {

// With no REPORT named, the current folder's report is read, its name in any
// case as DOS finds it; without one, a usage line and status 2, not the help.
TEST_F(ReportCli, WithNoReportNamedTheFoldersOwnIsRead) {
    Outcome o = run("");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "kolvex-report: no REPORT named, and no KOLVEX.RPT in the current folder\n"
                     "usage: kolvex-report [OPTION]... [REPORT]... (--help tells more)\n");
    o = run("--csv --references");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(count(o.out, "\r\n"), 1u + 18u);

    write("kolvex.rpt", fixtureBytes("one.Rpt"));
    o = run("--csv");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(count(o.out, "\r\n"), 2u);
    EXPECT_NE(o.out.find("\r\n1,kolvex.rpt,1,yes,"), std::string::npos) << o.out;
    // Spelt as Kolvex makes it, it is the one DOS finds first.
    write("KOLVEX.RPT", fixtureBytes("two.Rpt"));
    o = run("--csv --references");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(count(o.out, "\r\n"), 1u + 2u + 18u);
    EXPECT_NE(o.out.find("\r\n2,KOLVEX.RPT,2,yes,"), std::string::npos) << o.out;
}

TEST_F(ReportCli, HelpFitsEightyColumns) {
    Outcome o = run("--help");
    EXPECT_EQ(o.status, 0);
    EXPECT_LE(widestLine(o.out), 80u) << o.out;
    std::string words = o.out;
    for (char& c : words)
        if (c == '\n') c = ' ';
    EXPECT_NE(words.find("With no   REPORT named, KOLVEX.RPT in the current folder is read"), std::string::npos)
        << o.out;
    EXPECT_NE(words.find("2 a usage error"), std::string::npos) << o.out;
}

// An unreadable file beside a damaged one, in either order: the worse
// status, 2, and both said.
TEST_F(ReportCli, AnUnreadableFileOutweighsDamage) {
    const std::string none = (dir / "none.Rpt").string();
    const std::string cut = write("cut.Rpt", fixtureBytes("one.Rpt").substr(0, 1500)).string();
    for (const std::string& args : {none + " " + cut, cut + " " + none}) {
        SCOPED_TRACE(args);
        Outcome o = run(args);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find(none + ": cannot read: No such file or directory\n"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(cut + ": record 1, row 17 (offset "), std::string::npos) << o.err;
    }
}

// The two cuts of a record that the reader once hid the next record behind:
// in row 2, where the next record's title line fills the row to its 80
// cells, and in row 0. Both runs listed, the cut one incomplete, status 1.
TEST_F(ReportCli, ACutRecordHidesNoWholeOne) {
    const std::string one = fixtureBytes("one.Rpt");
    const std::string record = "? First \r\n\r\n" + one.substr(one.size() - 2052);
    for (size_t cut : {248u, 40u}) {
        SCOPED_TRACE(cut);
        fs::path file = write("b.rpt", record.substr(0, cut) + record);
        Outcome o = run("--csv " + file.string());
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(count(o.out, "\r\n"), 3u) << o.out;
        EXPECT_NE(o.out.find("\r\n1," + file.string() + ",1,no,First,,"), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("\r\n2," + file.string() + ",2,yes,First,Thu Feb 29 2024  60,"), std::string::npos)
            << o.out;
        EXPECT_EQ(count(o.err, "\n"), 1u) << o.err;
        EXPECT_NE(o.err.find(": record 1, row "), std::string::npos) << o.err;
    }
}

}  // namespace
