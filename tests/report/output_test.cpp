#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>
#include <sstream>

#include "tests/report/fixture_files.h"
#include "tools/report/cp437.h"
#include "tools/report/references.h"
#include "tools/report/report_output.h"
#include "tools/report/tick_ranges.h"

namespace {

using namespace report;

// Both fixture runs, the first with a title that CSV, JSON and XML must
// quote: "Kunde" becomes "<K\"&" (same length, so the record stays whole).
std::vector<Source> twoRuns() {
    std::string bytes = fixtureBytes("two.Rpt");
    size_t at = bytes.find("Kunde");
    bytes.replace(at, 5, "<K\"&\\");
    std::vector<Source> sources;
    sources.push_back({"runs/two.Rpt", readReport(bytes)});
    return sources;
}

std::vector<std::string> splitLines(const std::string& s) {
    std::vector<std::string> lines;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const std::string* lineWith(const std::vector<std::string>& lines, const std::string& start) {
    for (const std::string& l : lines)
        if (l.rfind(start, 0) == 0) return &l;
    return nullptr;
}

// The blank-separated words of a table line after its label.
std::vector<std::string> cellsAfter(const std::string& line, size_t from) {
    std::vector<std::string> cells;
    std::istringstream in(line.substr(from));
    for (std::string w; in >> w;) cells.push_back(w);
    return cells;
}

TEST(ReportTable, RunsSideBySideWithRatios) {
    auto sources = twoRuns();
    ASSERT_TRUE(sources[0].result.ok());
    auto runs = collectRuns(sources);
    ASSERT_EQ(runs.size(), 2u);
    std::string table = formatTable(runs);
    auto lines = splitLines(table);

    struct Row {
        const char* label;
        std::vector<std::string> cells;  // unit, run 1, run 2, ratio
    };
    const Row rows[] = {
        {"Algorithm Data Read Transfer", {"kBytes/Sec", "1,365", "2,730", "2.00"}},
        {"Algorithm Data Write Transfer", {"kBytes/Sec", "1,005", "900", "0.90"}},
        // 145600 over one tick: a lower bound.
        {"32 Bit RAM to RAM Data Transfer", {"kBytes/Sec", "\u2265" "145,600", "72,800", "0.50"}},
        // A first figure of 0 gives no ratio rather than a division by zero.
        {"8 Bit Video to Video D. Transfer", {"kBytes/Sec", "0", "123", "-"}},
        {"Composite BUS Data Transfer Rate", {"kBytes/Sec", "\u2265" "491,400", "21,547", "0.044"}},
        {"Instruction rate", {"MIpS", "4.150", ".012", "0.0029"}},
        {"DOS version", {"6.22", "7.10"}},
        {"Model code", {"AT", "F8"}},
        {"Test drive", {"C:", "D:"}},
        {"Record", {"two.Rpt", "#1", "two.Rpt", "#2"}},
        // The date text's day of the year on a row of its own; the date
        // wraps in its column ("2024" and "1980" on the line below).
        {"Date", {"Thu", "Feb", "29", "Tue", "Jan", "1"}},
        {"Day of year", {"60", "1"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        const std::string* line = lineWith(lines, r.label);
        ASSERT_NE(line, nullptr) << table;
        EXPECT_EQ(cellsAfter(*line, std::string(r.label).size()), r.cells);
    }
    // The columns of figures are right-aligned: every figure row of the same
    // width ends each figure at the same cell.
    std::vector<size_t> widths;
    for (const LineInfo& info : Lines) {
        const std::string* line = lineWith(lines, info.name);
        ASSERT_NE(line, nullptr);
        widths.push_back(displayWidth(*line));
        const Figure& f = runs[0].record->figures[&info - Lines.data()];
        size_t end = line->find(f.shown + " ", 40);
        ASSERT_NE(end, std::string::npos) << *line;
        static size_t firstEnd = 0;
        size_t cellEnd = displayWidth(line->substr(0, end + f.shown.size()));
        if (firstEnd == 0) firstEnd = cellEnd;
        EXPECT_EQ(cellEnd, firstEnd) << *line;
    }
    for (size_t w : widths) EXPECT_EQ(w, widths[0]);
    // The titles head the columns, wrapped, as Unicode.
    EXPECT_NE(table.find("#1"), std::string::npos);
    EXPECT_NE(table.find("vs #1"), std::string::npos);
    EXPECT_NE(table.find("M\u00FCller,"), std::string::npos);
    EXPECT_NE(table.find("\u00BB\u00AB,"), std::string::npos);
}

TEST(ReportTable, OneRunHasNoRatioColumn) {
    std::vector<Source> sources = {{"one.Rpt", readReport(fixtureBytes("one.Rpt"))}};
    std::string table = formatTable(collectRuns(sources));
    EXPECT_EQ(table.find("vs #1"), std::string::npos);
    auto lines = splitLines(table);
    const std::string* line = lineWith(lines, "Composite R/W Rate { FAST Cache }");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(cellsAfter(*line, 33), (std::vector<std::string>{"kBytes/Sec", "12,345"}));
}

// Files of one name in different folders: each run is named by the
// shortest end of its path that no other path named ends with, in the
// table and in the chart's legend.
TEST(ReportRuns, FilesOfOneNameToldApartByTheirFolders) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {{"old/KOLVEX.RPT", "new/KOLVEX.RPT"}, {"old/KOLVEX.RPT", "new/KOLVEX.RPT"}},
        {{"a/one.Rpt", "b/two.Rpt"}, {"one.Rpt", "two.Rpt"}},
        {{"x/386/KOLVEX.RPT", "y/386/KOLVEX.RPT", "/z/486/KOLVEX.RPT"},
         {"x/386/KOLVEX.RPT", "y/386/KOLVEX.RPT", "486/KOLVEX.RPT"}},
        // One path the end of the other: the shorter as given.
        {{"/home/me/KOLVEX.RPT", "KOLVEX.RPT"}, {"me/KOLVEX.RPT", "KOLVEX.RPT"}},
        {{"/m/KOLVEX.RPT", "KOLVEX.RPT"}, {"/m/KOLVEX.RPT", "KOLVEX.RPT"}},
        // The same path twice is one file; doubled slashes part nothing.
        {{"a/KOLVEX.RPT", "a/KOLVEX.RPT"}, {"KOLVEX.RPT", "KOLVEX.RPT"}},
        {{"x/a//KOLVEX.RPT", "b/KOLVEX.RPT"}, {"a/KOLVEX.RPT", "b/KOLVEX.RPT"}},
        {{"-", "d/-"}, {"-", "d/-"}},
    };
    const std::string bytes = fixtureBytes("one.Rpt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files[0] + " " + c.files[1]);
        std::vector<Source> sources;
        for (const std::string& f : c.files) sources.push_back({f, readReport(bytes)});
        auto runs = collectRuns(sources);
        ASSERT_EQ(runs.size(), c.names.size());
        for (size_t k = 0; k < runs.size(); ++k) EXPECT_EQ(runs[k].sourceName, c.names[k]);
    }
    std::vector<Source> sources = {{"lab/old/KOLVEX.RPT", readReport(bytes)}, {"lab/new/KOLVEX.RPT", readReport(bytes)}};
    auto runs = collectRuns(sources);
    TableOptions wide;
    wide.wide = true;
    auto lines = splitLines(formatTable(runs, wide));
    const std::string* record = lineWith(lines, "Record ");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(cellsAfter(*record, 7), (std::vector<std::string>{"old/KOLVEX.RPT", "#1", "new/KOLVEX.RPT", "#1"}));
    std::string svg = formatSvg(runs);
    EXPECT_NE(svg.find("(old/KOLVEX.RPT #1, ticks)"), std::string::npos);
    EXPECT_NE(svg.find("(new/KOLVEX.RPT #1, ticks)"), std::string::npos);
}

// The panel's precise form writes figures over 9,999,999 without
// separators; the table and the chart separate every figure's thousands.
TEST(ReportFigures, OneFormWithSeparatorsAboveTenMillion) {
    std::string bytes = fixtureBytes("dosbox_precise.Rpt");
    const size_t rows = bytes.find("\r\n\r\n") + 4;
    auto setRate = [&](int row, const char* places) {
        bytes.replace(rows + 82 * static_cast<size_t>(row) + 46, 9, places);
    };
    setRate(13, "4,959,481");  // line 9
    setRate(16, " 11809457");  // line 10
    std::vector<Source> sources = {{"big.Rpt", readReport(bytes)}};
    ASSERT_TRUE(sources[0].result.ok());
    const Record& r = sources[0].result.records[0];
    EXPECT_EQ(r.figure(10)->value, 11809457u);
    EXPECT_EQ(r.figure(10)->shown, "11809457");  // as the panel shows it
    auto runs = collectRuns(sources);
    auto lines = splitLines(formatTable(runs));
    struct Row {
        const char* label;
        const char* shown;
    };
    for (const Row& row : {Row{"32 Bit RAM to Video Data Transfer", "4,959,481"},
                           Row{"32 Bit RAM to RAM Data Transfer", "11,809,457"}}) {
        const std::string* line = lineWith(lines, row.label);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(cellsAfter(*line, std::string(row.label).size()), (std::vector<std::string>{"kBytes/Sec", row.shown}));
    }
    std::string svg = formatSvg(runs);
    EXPECT_NE(svg.find(">11,809,457<"), std::string::npos);
    EXPECT_NE(svg.find(">4,959,481<"), std::string::npos);
    EXPECT_EQ(svg.find("11809457"), std::string::npos);
    // The JSON keeps the panel's form and gives the table's beside it.
    EXPECT_NE(formatJson(runs, sources).find("\"shown\": \"11809457\", \"text\": \"11,809,457\""), std::string::npos);
    // The instruction rate's thousands of MIpS too.
    Figure mips;
    mips.present = true;
    mips.unit = Unit::MIpS;
    for (auto [value, text] : {std::pair<uint64_t, const char*>{3576658, "3,576.658"}, {4150, "4.150"}, {12, ".012"}}) {
        mips.value = value;
        EXPECT_EQ(figureDigits(mips), text);
    }
}

TEST(ReportCsv, OneRowPerRun) {
    auto sources = twoRuns();
    std::string csv = formatCsv(collectRuns(sources));
    auto lines = splitLines(csv);
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& l : lines) EXPECT_EQ(l.back(), '\r');
    EXPECT_EQ(lines[0].rfind("run,file,record,complete,title,date,day_of_year,start,stop,", 0), 0u);
    EXPECT_NE(lines[0].find(",Algorithm Data Read Transfer (kBytes/Sec),"), std::string::npos);
    EXPECT_NE(lines[0].find(",Instruction rate (MIpS),timing,dosbox_cycles,Algorithm Data Read Transfer ticks,"
                            "Algorithm Data Read Transfer low,Algorithm Data Read Transfer high,"),
              std::string::npos);
    EXPECT_NE(lines[0].find(",Composite BUS Data Transfer Rate high\r"), std::string::npos);
    EXPECT_EQ(lines[1].rfind(
                  "1,runs/two.Rpt,1,yes,\"Qorv 386DX-33 <K\"\"&\\ M\u00FCller, 4 MB, C: 17 mSec\",Thu Feb 29 2024  60,60,"
                  "1:05:09 pm,1:06:41 pm,1.0B,6.22,AT,16256,16256,G P1 S2 U AB,OFF,C,C:\\$KX10B$,"
                  "1365,1005,1213,7264,45,12345,72800,65535,36400,145600,0,40444,491400,4.150,ticks,4200,",
                  0),
              0u)
        << lines[1];
    // Each kBytes/Sec line's counts, low and high, in the order of the lines:
    // 1365 and 1005 fit no count; 45 fits 17 counts; 0 fits every count
    // above the numerator; 491400 over one sum of ticks has no high.
    EXPECT_NE(lines[1].find(",ticks,4200,,,,,,,45,1213.333,1269.767,,,,"
                            "792 793 794 795 796 797 798 799 800 801 802 803 804 805 806 807 808,45.05,46.018,"),
              std::string::npos)
        << lines[1];
    const std::string end = ",36401-,0,1,9,40444.444,91000,1,491400,\r";
    EXPECT_EQ(lines[1].substr(lines[1].size() - end.size()), end);
    EXPECT_NE(lines[2].find(",Tue Jan  1 1980   1,1,11:59:58 pm,12:01:02 am,1.0B,7.10,F8,,--- 0,g P0 S1 u ab,OFF,D,"),
              std::string::npos);
    EXPECT_NE(lines[2].find(",0.012,ticks,0,"), std::string::npos) << lines[2];
}

// One run of one.Rpt with its title record made of `title`.
std::vector<Source> titled(const std::string& title, const std::string& file = "one.Rpt") {
    const std::string one = fixtureBytes("one.Rpt");
    std::vector<Source> sources;
    sources.push_back({file, readReport("? " + title + " \r\n\r\n" + one.substr(one.size() - 2052))});
    return sources;
}

// A title field is quoted where it holds a comma or a quote, each quote
// doubled, and stands as it is otherwise.
TEST(ReportCsv, TitlesQuotedWhereTheyMustBe) {
    struct Case {
        const char* title;
        const char* field;
    };
    const Case cases[] = {
        {"Plain 486DX2-66", ",Plain 486DX2-66,"},
        {"Qorv \"Turbo\" 386", ",\"Qorv \"\"Turbo\"\" 386\","},
        {"12\" monitor", ",\"12\"\" monitor\","},
        {"386, 4 MB", ",\"386, 4 MB\","},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto sources = titled(c.title);
        ASSERT_TRUE(sources[0].result.ok());
        const std::string row = splitLines(formatCsv(collectRuns(sources)))[1];
        EXPECT_EQ(row.find(std::string(",yes") + c.field), row.find(",yes")) << row;
    }
}

// A small JSON reader: enough to prove the output parses and to pick values.
struct Json {
    std::string_view s;
    size_t i = 0;
    bool fail = false;
    void ws() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t')) ++i;
    }
    bool eat(char c) {
        ws();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    void value() {
        ws();
        if (i >= s.size()) {
            fail = true;
            return;
        }
        char c = s[i];
        if (c == '{') {
            ++i;
            if (eat('}')) return;
            do {
                string();
                if (!eat(':')) fail = true;
                value();
            } while (!fail && eat(','));
            if (!eat('}')) fail = true;
        } else if (c == '[') {
            ++i;
            if (eat(']')) return;
            do value();
            while (!fail && eat(','));
            if (!eat(']')) fail = true;
        } else if (c == '"') {
            string();
        } else if (s.substr(i, 4) == "null" || s.substr(i, 4) == "true") {
            i += 4;
        } else if (s.substr(i, 5) == "false") {
            i += 5;
        } else {
            size_t start = i;
            while (i < s.size() && (isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.' || s[i] == '-')) ++i;
            if (i == start) fail = true;
        }
    }
    void string() {
        ws();
        if (i >= s.size() || s[i] != '"') {
            fail = true;
            return;
        }
        for (++i; i < s.size() && s[i] != '"'; ++i) {
            if (static_cast<unsigned char>(s[i]) < 0x20) fail = true;
            if (s[i] == '\\') ++i;
        }
        if (i >= s.size()) fail = true;
        ++i;
    }
    bool parses() {
        value();
        ws();
        return !fail && i == s.size();
    }
};

TEST(ReportJson, ParsesAndCarriesTheFields) {
    auto sources = twoRuns();
    std::string json = formatJson(collectRuns(sources), sources);
    EXPECT_TRUE(Json{json}.parses()) << json;
    EXPECT_NE(json.find("\"title\": \"Qorv 386DX-33 <K\\\"&\\\\ M\u00FCller, 4 MB, C: 17 mSec\""), std::string::npos);
    EXPECT_NE(json.find("\"model\": \"F8\", \"memory_kb\": null, \"memory_text\": \"--- 0\""), std::string::npos);
    EXPECT_NE(json.find("\"test_path\": \"D:\\\\$KX10B$\""), std::string::npos);
    // The date text as it stands, its day of the year as a number beside it.
    EXPECT_NE(json.find("\"date\": \"Thu Feb 29 2024  60\", \"day_of_year\": 60, \"start\": "), std::string::npos);
    EXPECT_NE(json.find("\"date\": \"Tue Jan  1 1980   1\", \"day_of_year\": 1, \"start\": "), std::string::npos);
    EXPECT_NE(json.find("{\"line\": 2, \"label\": \"Algorithm Data Read Transfer\", \"unit\": \"kBytes/Sec\", "
                        "\"composite\": false, \"value\": 2730, \"shown\": \"2,730\", \"text\": \"2,730\", \"ratio_to_first\": 2.0000, "
                        "\"ticks\": [], \"low\": null, \"high\": null}"),
              std::string::npos);
    EXPECT_NE(json.find("{\"line\": 14, \"label\": \"Instruction rate\", \"unit\": \"MIpS\", \"composite\": false, "
                        "\"value\": 0.012, \"shown\": \".012\", \"text\": \".012\", \"ratio_to_first\": 0.0029}"),
              std::string::npos);
    EXPECT_NE(json.find("\"value\": 123, \"shown\": \"123\", \"text\": \"123\", \"ratio_to_first\": null, \"ticks\": [294, 295], "
                        "\"low\": 123.39, \"high\": 124.232}"),
              std::string::npos);
    EXPECT_NE(json.find("\"timing\": \"ticks\", \"dosbox_cycles\": 4200,"), std::string::npos);
    EXPECT_NE(json.find("\"timing\": \"ticks\", \"dosbox_cycles\": 0,"), std::string::npos);
    EXPECT_NE(json.find("\"damage\": []"), std::string::npos);
}

// Control characters reach JSON only in a file name (a title's become their
// glyphs): each is escaped, 1Fh as well as 01h; DEL is no control there.
TEST(ReportJson, FileNamesWithControlCharactersAreEscaped) {
    struct Case {
        std::string name;
        const char* json;
    };
    const Case cases[] = {
        {"a\x1F" "b.Rpt", "\"file\": \"a\\u001fb.Rpt\""},
        {"a\x01" "b.Rpt", "\"file\": \"a\\u0001b.Rpt\""},
        {"a\tb.Rpt", "\"file\": \"a\\tb.Rpt\""},
        {"a\x7F" "b.Rpt", "\"file\": \"a\x7F" "b.Rpt\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        auto sources = titled("A title", c.name);
        const std::string json = formatJson(collectRuns(sources), sources);
        EXPECT_TRUE(Json{json}.parses()) << json;
        EXPECT_NE(json.find(c.json), std::string::npos) << json;
    }
}

TEST(ReportJson, DamageIsListed) {
    std::string bytes = fixtureBytes("two.Rpt");
    std::vector<Source> sources = {{"cut.Rpt", readReport(bytes.substr(0, bytes.size() - 100))}};
    std::string json = formatJson(collectRuns(sources), sources);
    EXPECT_TRUE(Json{json}.parses()) << json;
    EXPECT_NE(json.find("\"damage\": [\n    {\"file\": \"cut.Rpt\", \"record\": 2, \"row\": 23, \"offset\": "),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"complete\": false"), std::string::npos);
    EXPECT_NE(json.find("\"date\": null, \"day_of_year\": null, "), std::string::npos);  // run 2 has no row 24
}

TEST(ReportSvg, BarsScaleWithTheFigures) {
    auto sources = twoRuns();
    auto runs = collectRuns(sources);
    std::string svg = formatSvg(runs);
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    // Titles are escaped for XML; nothing raw is left.
    EXPECT_NE(svg.find("&lt;K&quot;&amp;\\ M\u00FCller"), std::string::npos);
    EXPECT_EQ(svg.find("<K\""), std::string::npos);
    // Bars: 13 lines of kBytes/Sec and the instruction rate for each run, in
    // order of lines and runs.
    std::regex bar("<rect x=\"300\" y=\"[0-9.]+\" width=\"([0-9.]+)\" height=\"13\"");
    std::vector<double> widths;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), bar); it != std::sregex_iterator(); ++it)
        widths.push_back(std::stod((*it)[1]));
    ASSERT_EQ(widths.size(), 28u);
    // The instruction rate's panel has a scale of its own: 4.150 fills it
    // near its end, .012 is a sliver.
    EXPECT_GT(widths[26], 480.0);
    EXPECT_NEAR(widths[27] / widths[26], 0.012 / 4.150, 0.001);
    // Disk panel: line 2 (2730 on run 2) is twice line 2 on run 1 (1365).
    EXPECT_NEAR(widths[1] / widths[0], 2.0, 0.01);
    // Memory panel: its largest figure (491,400) fills the scale's end or
    // near it, and 145,600 vs 72,800 halves.
    size_t line10 = 6 + 3;  // 7th to 13th kBytes/Sec lines are the memory panel; line 10 is its 4th
    EXPECT_NEAR(widths[2 * line10 + 1] / widths[2 * line10], 0.5, 0.01);
    for (double w : widths) EXPECT_LE(w, 600.0);
    EXPECT_GT(*std::max_element(widths.begin(), widths.end()), 480.0);
    // Line 11 of run 1 is 0: a bar of no width, still drawn.
    EXPECT_EQ(widths[2 * 10], 0.0);
}

// ---- a table that fits ------------------------------------------------------

// The tick references (three runs) and, for five, the two hand-made runs
// before them: long titles, a damaged-looking F8 machine, lower bounds; one
// run is the first hand-made one.
std::vector<Source> runsOf(size_t count) {
    std::vector<Source> sources;
    if (count == 1) return {{"one.Rpt", readReport(fixtureBytes("one.Rpt"))}};
    if (count == 5) sources.push_back({"two.Rpt", readReport(fixtureBytes("two.Rpt"))});
    sources.push_back({ReferencesName, readReport(testsupport::readBytes(REFERENCES_FILE)), true});
    return sources;
}

// The run numbers a block's header line names, in order ("#1  #2  vs #1").
std::vector<size_t> runsInHeader(const std::string& line) {
    std::vector<size_t> runs;
    std::istringstream in(line);
    std::string previous;
    for (std::string w; in >> w; previous = w)
        if (previous != "vs" && std::regex_match(w, std::regex("#[0-9]+"))) runs.push_back(std::stoul(w.substr(1)));
    return runs;
}

// Checks that no line is wider than width and that every figure of every run
// stands in its row, block after block, with its ratio; returns the blocks.
size_t expectEveryFigure(const std::string& table, const std::vector<Run>& runs, size_t width) {
    auto lines = splitLines(table);
    for (const std::string& l : lines) EXPECT_LE(displayWidth(l), width) << l;
    // Each block starts with the line of run numbers.
    std::vector<std::vector<size_t>> blocks;
    std::vector<std::vector<std::string>> cells(Lines.size());
    for (size_t at = 0; at < lines.size(); ++at) {
        const std::string& l = lines[at];
        // A block opens with the run numbers, first or after an empty line.
        if ((at == 0 || lines[at - 1].empty()) && !runsInHeader(l).empty() && l.find_first_not_of(' ') != 0 &&
            l[l.find_first_not_of(' ')] == '#') {
            blocks.push_back(runsInHeader(l));
            continue;
        }
        for (size_t i = 0; i < Lines.size(); ++i) {
            // The label before its cells, or on a row of its own above them.
            std::string start = std::string(Lines[i].name) + " ";
            std::vector<std::string> c;
            if (l.rfind(start, 0) == 0) c = cellsAfter(l, start.size());
            else if (l == Lines[i].name && at + 1 < lines.size()) c = cellsAfter(lines[at + 1], 0);
            else continue;
            if (c.empty() || c[0] != unitText(Lines[i].unit)) {
                ADD_FAILURE() << "no unit after the label: " << l;
                continue;
            }
            cells[i].insert(cells[i].end(), c.begin() + 1, c.end());
        }
    }
    std::vector<size_t> order;
    for (const auto& b : blocks) order.insert(order.end(), b.begin(), b.end());
    std::vector<size_t> all;
    for (size_t k = 1; k <= runs.size(); ++k) all.push_back(k);
    EXPECT_EQ(order, all) << table;
    for (size_t i = 0; i < Lines.size(); ++i) {
        std::vector<std::string> want;
        for (size_t k = 0; k < runs.size(); ++k) {
            want.push_back(figureText(*runs[k].record, i));
            // Ratios are checked for being there; their digits by the test above.
            if (k > 0) want.push_back(ratioToFirst(runs, k, i) ? "" : "-");
        }
        if (cells[i].size() != want.size()) {
            ADD_FAILURE() << Lines[i].name << ": " << cells[i].size() << " cells, " << want.size() << " expected\n"
                          << table;
            continue;
        }
        for (size_t c = 0; c < want.size(); ++c) {
            if (!want[c].empty()) {
                EXPECT_EQ(cells[i][c], want[c]) << Lines[i].name;
            }
        }
    }
    return blocks.size();
}

TEST(ReportTable, FitsTheWidthInBlocksOfRuns) {
    struct Case {
        size_t runs, width;
        bool ranges;
        size_t blocks;
    };
    const Case cases[] = {
        {3, 80, false, 2}, {3, 120, false, 1}, {5, 80, false, 4}, {5, 120, false, 2},
        {3, 80, true, 2},  {3, 120, true, 1},  {5, 80, true, 5},  {5, 120, true, 2},
        // Narrower than a run beside the longest label: the labels that do
        // not fit stand on rows of their own, down to 40 columns.
        {1, 40, false, 1}, {1, 40, true, 1},   {1, 54, true, 1},  {3, 40, false, 3},
        {3, 63, false, 3}, {5, 40, false, 5},  {5, 40, true, 5},  {5, 50, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.runs) + " runs, " + std::to_string(c.width) + " columns" +
                     (c.ranges ? ", ranges" : ""));
        auto sources = runsOf(c.runs);
        auto runs = collectRuns(sources);
        ASSERT_EQ(runs.size(), c.runs);
        TableOptions options;
        options.width = c.width;
        options.ranges = c.ranges;
        std::string table = formatTable(runs, options);
        EXPECT_EQ(expectEveryFigure(table, runs, c.width), c.blocks) << table;
        // Every block has its labels.
        auto lines = splitLines(table);
        size_t labelled = 0;
        for (const std::string& l : lines)
            labelled += l.rfind("Composite BUS Data Transfer Rate ", 0) == 0 || l == "Composite BUS Data Transfer Rate";
        EXPECT_EQ(labelled, c.blocks);
    }
}

TEST(ReportTable, WideKeepsOneBlockAndTitlesWrapInTheirColumn) {
    auto sources = runsOf(5);
    auto runs = collectRuns(sources);
    TableOptions options;
    options.width = 80;
    options.wide = true;
    std::string table = formatTable(runs, options);
    EXPECT_EQ(expectEveryFigure(table, runs, 1000), 1u);
    // Titles wrap at 22 cells in a wide table; in a narrow one as narrow as
    // the column: every part of the long title still stands.
    auto lines = splitLines(table);
    EXPECT_NE(table.find("DOSBox 0.74-3, cycles"), std::string::npos);
    options.wide = false;
    std::string narrow = formatTable(runs, options);
    for (const char* word : {"DOSBox", "0.74-3", "6000", "SB16,", "EMS+XMS,", "ext4", "ok....."})
        EXPECT_NE(narrow.find(word), std::string::npos) << word;
}

TEST(ReportTable, DosboxCyclesAndTimingPerRun) {
    auto sources = runsOf(3);
    auto runs = collectRuns(sources);
    const uint64_t cycles[] = {3000, 10000, 30000};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(dosboxCycles(*runs[k].record), cycles[k]);
        EXPECT_EQ(runs[k].record->title, "DOSBox 0.74-3, cycles fixed " + std::to_string(cycles[k]));
        EXPECT_EQ(recordTiming(*runs[k].record), Timing::Ticks);
    }
    TableOptions wide;
    wide.wide = true;
    auto lines = splitLines(formatTable(runs, wide));
    const std::string* line = lineWith(lines, "DOSBox cycles ");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(cellsAfter(*line, 14),
              (std::vector<std::string>{"\u2248", "3000", "\u2248", "10000", "\u2248", "30000"}));
    line = lineWith(lines, "Timing ");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(cellsAfter(*line, 7), (std::vector<std::string>{"ticks", "ticks", "ticks"}));
}

// ---- a precise record --------------------------------------------------------

// KOLVEX.EXE in DOSBox 0.74-3 at fixed 10000 cycles with SET KOLVEX=PRECISE
// (make_precise_fixture.sh), beside the tick-timed references.
TEST(ReportPrecise, ReadAsPreciseWithNoRange) {
    std::vector<Source> sources = {{"dosbox_precise.Rpt", readReport(fixtureBytes("dosbox_precise.Rpt"))},
                                   {ReferencesName, readReport(testsupport::readBytes(REFERENCES_FILE)), true}};
    ASSERT_TRUE(sources[0].result.ok());
    auto runs = collectRuns(sources);
    const Record& r = *runs[0].record;
    EXPECT_EQ(recordTiming(r), Timing::Precise);
    for (size_t i = 0; i < Lines.size(); ++i) {
        SCOPED_TRACE(Lines[i].name);
        ASSERT_TRUE(r.figures[i].present);
        EXPECT_EQ(r.figures[i].precise, Lines[i].unit == Unit::KBytesPerSec);
        EXPECT_FALSE(tickRange(r, i));
        EXPECT_EQ(figureText(r, i), r.figures[i].shown);
    }
    EXPECT_EQ(r.figure(1)->value, 11216u);   // as the panel showed it: = 11,216
    EXPECT_EQ(r.figure(13)->value, 21652u);

    TableOptions options;
    options.width = 120;
    options.ranges = true;
    std::string table = formatTable(runs, options);
    auto lines = splitLines(table);
    const std::string* timing = lineWith(lines, "Timing ");
    ASSERT_NE(timing, nullptr);
    EXPECT_EQ(cellsAfter(*timing, 7), (std::vector<std::string>{"precise", "ticks", "ticks"}));
    EXPECT_NE(table.find("Timing precise: "), std::string::npos);
    // The range rows hold the tick runs' ranges; the precise run's cell is blank.
    const std::string* read = lineWith(lines, "Algorithm Data Read Transfer ");
    ASSERT_NE(read, nullptr);
    const std::string& range = *(read + 1);
    EXPECT_EQ(cellsAfter(range, 0), (std::vector<std::string>{"range", "2,275\u20132,427", "5,200\u20136,067"}))
        << table;

    std::string json = formatJson(runs, sources);
    EXPECT_TRUE(Json{json}.parses());
    EXPECT_NE(json.find("\"timing\": \"precise\""), std::string::npos);
    EXPECT_NE(json.find("\"reference\": false, \"timing\": \"precise\", \"dosbox_cycles\": 10000"), std::string::npos);
    EXPECT_NE(json.find("\"reference\": true, \"timing\": \"ticks\", \"dosbox_cycles\": 3000"), std::string::npos);
    // No ticks in the precise run: they start with the first reference.
    EXPECT_GT(json.find("\"ticks\": "), json.find("\"run\": 2"));

    std::string csv = formatCsv(runs);
    auto rows = splitLines(csv);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_NE(rows[1].find(",9.996,precise,10000,,,,,,,,,,"), std::string::npos) << rows[1];
    EXPECT_EQ(rows[1].substr(rows[1].size() - 5), ",,,,\r");
    EXPECT_NE(rows[2].find(",2.998,ticks,3000,16,2275,2426.667,"), std::string::npos) << rows[2];
}

// ---- the chart ----------------------------------------------------------------

size_t count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

TEST(ReportSvg, WhiskersArrowsAndTheInstructionPanel) {
    auto sources = runsOf(5);
    auto runs = collectRuns(sources);
    size_t bounded = 0, unbounded = 0;
    for (const report::Run& run : runs)
        for (size_t i = 0; i < Lines.size(); ++i)
            if (auto t = tickRange(*run.record, i); t && t->fits) ++(t->high ? bounded : unbounded);
    ASSERT_GT(unbounded, 0u);
    std::string svg = formatSvg(runs);
    EXPECT_EQ(count(svg, "class=\"whisker\""), bounded);
    EXPECT_EQ(count(svg, "class=\"open-arrow\""), unbounded);
    EXPECT_NE(svg.find(">Instruction rate (MIpS)</text>"), std::string::npos);
    EXPECT_NE(svg.find("29.992  (DOSBox cycles \u2248 30000)"), std::string::npos);
    EXPECT_NE(svg.find("\u2265" "145,600"), std::string::npos);

    // A whisker of reference #1, line 2 (2,275 over 16 ticks) ends at
    // 36400 / 15 on the disk panel's scale, whose end is 40,000 (the highest
    // high, 36,400, of reference #3's buffered lines over one tick less).
    std::regex whisker("<path class=\"whisker\" d=\"M([0-9.]+) ([0-9.]+) H([0-9.]+) ");
    std::vector<std::pair<double, double>> ends;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), whisker); it != std::sregex_iterator(); ++it)
        ends.push_back({std::stod((*it)[1]), std::stod((*it)[3])});
    ASSERT_FALSE(ends.empty());
    for (auto [from, to] : ends) EXPECT_GE(to, from);
    bool found = false;
    for (auto [from, to] : ends)
        found = found || (std::abs(from - (300 + 2275.0 / 40000 * 600)) < 0.06 &&
                          std::abs(to - (300 + 36400.0 / 15 / 40000 * 600)) < 0.06);
    EXPECT_TRUE(found) << svg;
}

// Each bar with its figure, in the order drawn: where the bar ends, where
// its whisker ends (none: 0), where its figure's text stands and whether it
// stands inside the bar (anchored at its end).
struct DrawnBar {
    double end, whiskerEnd = 0, x = 0;
    bool inside = false;
    std::string text;
};

std::vector<DrawnBar> drawnBars(const std::string& svg) {
    std::vector<DrawnBar> bars;
    const std::regex bar("^<rect x=\"300\" y=\"[0-9.]+\" width=\"([0-9.]+)\" height=\"13\" fill=\"#[0-9a-f]{6}\"/>$");
    const std::regex whisker("^<path class=\"whisker\" d=\"M[0-9.]+ [0-9.]+ H([0-9.]+) ");
    const std::regex value("^<text class=\"value\" x=\"([0-9.]+)\"[^>]*>(.*)</text>$");
    std::smatch m;
    for (const std::string& line : splitLines(svg)) {
        if (std::regex_match(line, m, bar)) {
            bars.push_back({300 + std::stod(m[1])});
        } else if (!bars.empty() && std::regex_search(line, m, whisker)) {
            bars.back().whiskerEnd = std::stod(m[1]);
        } else if (!bars.empty() && std::regex_match(line, m, value)) {
            bars.back().x = std::stod(m[1]);
            bars.back().inside = line.find(" text-anchor=\"end\"") != std::string::npos;
            bars.back().text = m[2];
        }
    }
    return bars;
}

// At most this wide in the chart's font (DejaVu Sans or Verdana at 11 px:
// digits 0.64 em, no letter of the texts wider than 0.8 em).
double widest(const std::string& text) { return 11 * 0.8 * static_cast<double>(displayWidth(text)); }

// A bar's figure stands at the bar's end, inside it where it fits: never at
// a whisker's end beyond a label's width, never past the drawing's right
// edge, on a linear or a logarithmic scale.
TEST(ReportSvg, FiguresStandAtTheBarsEnd) {
    // A fast precise run beside the references, as a host run stands.
    Record fast;
    fast.number = 1;
    fast.complete = true;
    fast.title = "A fast host";
    const uint64_t values[14] = {4450579, 1533104, 2723185, 11524204, 3565785, 5446370, 13252835,
                                 7228819, 3614409, 14136357, 3603490, 7906895, 6184826, 9060212};
    for (size_t i = 0; i < Lines.size(); ++i) {
        Figure& f = fast.figures[i];
        f.present = true;
        f.unit = Lines[i].unit;
        f.value = values[i];
        f.precise = f.unit == Unit::KBytesPerSec;
    }
    std::vector<Source> references = runsOf(3), withFast = runsOf(3);
    withFast.push_back({"fast.Rpt", ReadResult{{fast}, {}}});
    struct Case {
        const std::vector<Source>* sources;
        bool log;
    };
    for (const Case& c : {Case{&references, false}, Case{&withFast, false}, Case{&withFast, true}}) {
        SCOPED_TRACE(std::to_string(c.sources->size()) + " files" + (c.log ? ", logarithmic" : ""));
        ChartOptions options;
        options.log = c.log;
        const size_t runs = collectRuns(*c.sources).size();
        const std::vector<DrawnBar> bars = drawnBars(formatSvg(collectRuns(*c.sources), options));
        ASSERT_EQ(bars.size(), 14u * runs);
        for (const DrawnBar& b : bars) {
            SCOPED_TRACE(b.text);
            ASSERT_FALSE(b.text.empty());
            if (b.inside) {
                EXPECT_NEAR(b.x, b.end - 4, 0.06);
            } else {
                EXPECT_GT(b.x, b.end);
                EXPECT_LE(b.x, b.end + 4 + std::max(widest(b.text), 14.0));
            }
            EXPECT_LE((b.inside ? b.x : b.x + widest(b.text)), 1100.0);
        }
        if (c.sources != &references) continue;
        // The 30000 cycles run's buffered lines: 18,200 over two ticks, the
        // whisker to 36,400, the figure at the bar's end.
        for (size_t line = 3; line < 6; ++line) {
            const DrawnBar& b = bars[line * runs + 2];
            EXPECT_EQ(b.text, "18,200");
            EXPECT_GT(b.whiskerEnd, b.end + 200);
            EXPECT_TRUE(b.inside);
        }
    }
}

// The relative luminance of a colour "#rrggbb": 0 black to 1 white.
double luminance(const std::string& colour) {
    double l = 0;
    const double weights[] = {0.2126, 0.7152, 0.0722};
    for (int c = 0; c < 3; ++c) {
        const double v = std::stoi(colour.substr(1 + 2 * static_cast<size_t>(c), 2), nullptr, 16) / 255.0;
        l += weights[c] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return l;
}

// Each run's bar colour and its marker's shape (its element with the
// numbers taken out; "" for none), from the legend and from every bar.
struct RunLook {
    std::string fill, marker;
    bool operator==(const RunLook&) const = default;
    bool operator<(const RunLook& o) const { return fill + marker < o.fill + o.marker; }
};

std::string markerShape(const std::string& line) {
    if (line.find("class=\"marker\"") == std::string::npos) return "";
    return std::regex_replace(line, std::regex("-?[0-9.]+"), "");
}

// 20 runs of the user's and the 18 references: no two runs look alike, in
// the legend or on a bar, and every run of the user's is drawn darker than
// every reference.
TEST(ReportSvg, EveryRunDrawnApartTheUsersOwnDarkest) {
    const std::string one = fixtureBytes("one.Rpt");
    std::vector<Source> sources;
    for (int k = 0; k < 20; ++k) sources.push_back({"run" + std::to_string(k) + ".Rpt", readReport(one)});
    sources.push_back({ReferencesName, readReport(referenceRecords()), true});
    const auto runs = collectRuns(sources);
    ASSERT_EQ(runs.size(), 38u);
    const std::vector<std::string> lines = splitLines(formatSvg(runs));
    const std::regex swatch("^<rect x=\"20\" y=\"[0-9.]+\" width=\"14\" height=\"14\" fill=\"(#[0-9a-f]{6})\"/>$");
    const std::regex bar("^<rect x=\"300\" y=\"[0-9.]+\" width=\"[0-9.]+\" height=\"13\" fill=\"(#[0-9a-f]{6})\"/>$");
    std::vector<RunLook> legend, bars;
    std::smatch m;
    for (size_t at = 0; at + 1 < lines.size(); ++at) {
        if (std::regex_match(lines[at], m, swatch)) legend.push_back({m[1], markerShape(lines[at + 1])});
        else if (std::regex_match(lines[at], m, bar)) bars.push_back({m[1], markerShape(lines[at + 1])});
    }
    ASSERT_EQ(legend.size(), runs.size());
    EXPECT_EQ(std::set<RunLook>(legend.begin(), legend.end()).size(), runs.size());
    ASSERT_EQ(bars.size(), 14 * runs.size());
    for (size_t b = 0; b < bars.size(); ++b) EXPECT_EQ(bars[b], legend[b % runs.size()]) << "bar " << b;
    double darkestReference = 1;
    for (size_t k = 20; k < runs.size(); ++k) darkestReference = std::min(darkestReference, luminance(legend[k].fill));
    for (size_t k = 0; k < 20; ++k) EXPECT_LT(luminance(legend[k].fill), darkestReference) << "run " << k + 1;
    // The first eight of each kind have no marker; the ninth has one.
    EXPECT_EQ(legend[0].marker, "");
    EXPECT_NE(legend[8].marker, "");
    EXPECT_EQ(legend[20].marker, "");
    EXPECT_NE(legend[28].marker, "");
}

TEST(ReportSvg, LogarithmicAxes) {
    auto sources = runsOf(5);
    auto runs = collectRuns(sources);
    ChartOptions log;
    log.log = true;
    std::string svg = formatSvg(runs, log);
    EXPECT_NE(svg.find("(logarithmic axes)"), std::string::npos);
    // Memory panel: figures from 123 to 491,400 (highs up to 145,600): from
    // 100 to 1,000,000, a grid line at each power of ten.
    for (const char* label : {">100<", ">1,000<", ">10,000<", ">100,000<", ">1,000,000<"})
        EXPECT_NE(svg.find(label), std::string::npos) << label;
    // Instruction panel: .012 to 29.992 MIpS, from 0.01 to 100.
    EXPECT_NE(svg.find(">0.01<"), std::string::npos);
    // Bars: a width of 600 x (log v - log bottom) / (log top - log bottom).
    std::regex bar("<rect x=\"300\" y=\"[0-9.]+\" width=\"([0-9.]+)\" height=\"13\"");
    std::vector<double> widths;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), bar); it != std::sregex_iterator(); ++it)
        widths.push_back(std::stod((*it)[1]));
    ASSERT_EQ(widths.size(), 14u * 5u);
    // Instruction rates, the last five bars: 4.150, .012, 2.998, 9.996, 29.992 over 0.01 to 100.
    const double mips[] = {4.150, 0.012, 2.998, 9.996, 29.992};
    for (size_t k = 0; k < 5; ++k)
        EXPECT_NEAR(widths[65 + k], 600 * (std::log10(mips[k]) + 2) / 4, 0.06) << k;
}

}  // namespace
