// Several runs of one machine read as one (--group): a report file of eight
// runs that Kolvex writes on the virtual PC with scripted ticks, so that
// every figure, and so every median, extreme and spread, is known:
// fixtures/groups.Rpt. Five runs of "Rig A" (one typed "Rig A " with a
// trailing blank), two of "Rig B" on two DOS versions, and one of "rig a",
// which is another title.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/virtual/programs.h"
#include "tests/report/fixture_files.h"
#include "tests/report/json_reader.h"
#include "tests/support/click_clock.h"
#include "tests/support/files.h"
#include "tools/report/references.h"
#include "tools/report/report_output.h"

namespace {

using namespace report;

// ---- the fixture -----------------------------------------------------------

// One run: its title as typed, its DOS version and the ticks of its nine
// timed tests in running order (lines 1, 2, 4, 5, 7, 8, 9, 10, 11).
struct ScriptedRun {
    const char* title;
    uint8_t dosMajor, dosMinor;
    uint32_t ticks[9];
};

const ScriptedRun FixtureRuns[] = {
    {"Rig A", 6, 22, {12, 20, 1, 1, 2, 4, 3, 5, 8}},
    {"Rig B", 6, 22, {10, 30, 20, 10, 2, 3, 4, 2, 6}},
    {"Rig A ", 6, 22, {10, 20, 2, 1, 3, 4, 3, 6, 9}},
    {"Rig A", 6, 22, {14, 20, 1, 2, 4, 4, 3, 5, 10}},
    {"Rig B", 7, 10, {15, 30, 20, 12, 2, 3, 4, 2, 7}},
    {"Rig A", 6, 22, {11, 20, 3, 1, 5, 4, 3, 6, 11}},
    {"rig a", 6, 22, {10, 30, 20, 10, 2, 3, 4, 2, 6}},
    {"Rig A", 6, 22, {13, 20, 4, 3, 6, 4, 3, 5, 12}},
};

// The report file of the runs, one after the other, two minutes apart.
std::string makeFixture() {
    testsupport::ScratchDir root("kolvex-group-runs");
    uint8_t minute = 5;
    for (const ScriptedRun& run : FixtureRuns) {
        vpc::Config config;
        config.drives['C'] = root.path();
        config.currentDrive = 2;
        config.dosMajor = run.dosMajor;
        config.dosMinor = run.dosMinor;
        config.date = {2024, 2, 29, 4};
        config.time = {13, minute, 9, 0};
        const std::string keys = std::string(run.title) + "\r ";
        config.keys.assign(keys.begin(), keys.end());
        testsupport::ClickClock clock = testsupport::wholeRunClock(run.ticks, {13, static_cast<uint8_t>(minute + 1), 41, 0});
        clock.install(config);
        vpc::VirtualPc pc(config);
        EXPECT_EQ(vpc::runKolvex(pc, "").result.level, 0) << run.title;
        minute = static_cast<uint8_t>(minute + 2);
    }
    return testsupport::readBytes(root / "KOLVEX.RPT");
}

// The fixture is what Kolvex writes for those runs today, byte for byte.
// KOLVEX_WRITE_FIXTURES=1 writes it again (after a change of Kolvex's
// records that is meant).
TEST(GroupFixture, IsWhatKolvexWritesOnTheVirtualPc) {
    const std::string made = makeFixture();
    const std::string path = std::string(REPORT_FIXTURES) + "/groups.Rpt";
    if (std::getenv("KOLVEX_WRITE_FIXTURES")) testsupport::writeBytes(path, made);
    ASSERT_EQ(made.size(), fixtureBytes("groups.Rpt").size());
    EXPECT_TRUE(made == fixtureBytes("groups.Rpt")) << "the records Kolvex writes are not " << path;
}

// ---- the groups ------------------------------------------------------------

// The fixture's runs, read.
struct Read {
    std::vector<Source> sources;
    std::vector<report::Run> runs;
    Grouping grouping;
};

Read readFixture(std::string bytes = fixtureBytes("groups.Rpt")) {
    Read r;
    r.sources.push_back({"groups.Rpt", readReport(bytes)});
    r.runs = collectRuns(r.sources);
    r.grouping = groupRuns(r.runs);
    return r;
}

size_t indexOfLine(int number) {
    for (size_t i = 0; i < Lines.size(); ++i)
        if (Lines[i].number == number) return i;
    return Lines.size();
}

// What a group shows on a line, from the ticks of FixtureRuns: the median,
// lowest and highest as the table writes them, and the spread in per cent
// (none: -1).
struct Expected {
    size_t column;
    int line;
    const char* why;
    const char* median;
    const char* lowest;
    const char* highest;
    double spread;
};

// Rig A's figures on line 1 are 18200 over 12, 10, 14, 11 and 13 ticks;
// Rig B's two runs read 1,820 and 1,213 there.
const Expected Cases[] = {
    {0, 1, "an odd count: the middle figure", "1,516", "1,300", "1,820", 520.0 / 1516 * 100},
    {0, 2, "five equal figures", "1,820", "1,820", "1,820", 0},
    {0, 3, "a composite: the median of its figures as recorded", "1,706", "1,605", "1,820", 215.0 / 1706 * 100},
    {0, 4, "the highest a lower bound: no spread", "18,200", "9,100", "\u2265" "36,400", -1},
    {0, 5, "three of five within one tick: the median a bound", "\u2265" "36,400", "12,133", "\u2265" "36,400", -1},
    {0, 7, "a spread above 100%", "9,100", "6,066", "18,200", 12134.0 / 9100 * 100},
    {0, 10, "two values, three of one", "29,120", "24,266", "29,120", 4854.0 / 29120 * 100},
    // Made from the medians of the nine tests (61 ticks) it would read 8,055.
    {0, 13, "the composite of all nine, not one of medians", "7,800", "7,020", "8,775", 1755.0 / 7800 * 100},
    {0, 14, "the instruction rate", "1.365", "1.365", "1.365", 0},
    {1, 1, "an even count: the mean of the two middle figures", "1,516.5", "1,213", "1,820", 607.0 / 1516.5 * 100},
    {1, 3, "an even count of a composite", "1,289", "1,213", "1,365", 152.0 / 1289 * 100},
    {1, 5, "an even count", "3,336.5", "3,033", "3,640", 607.0 / 3336.5 * 100},
};

// The figure's value as CSV and JSON write it: no separators, no mark.
std::string plain(const char* text) {
    std::string v;
    for (const char* p = text; *p; ++p)
        if (*p != ',' && static_cast<unsigned char>(*p) < 0x80) v += *p;
    return v;
}
bool bound(const char* text) { return std::string(text).rfind("\u2265", 0) == 0; }
std::string percent(double spread) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f%%", spread);
    return spread < 0 ? "-" : buf;
}

std::string caseName(const Expected& c) {
    return "column " + std::to_string(c.column + 1) + ", line " + std::to_string(c.line) + ": " + c.why;
}

// Which runs go together: "Rig A " with "Rig A", "rig a" on its own, the
// groups in the places of their first runs; the labels and the note.
TEST(GroupedRuns, OneTitleAndTimingMakeAGroup) {
    const Read r = readFixture();
    ASSERT_TRUE(r.sources[0].result.ok());
    ASSERT_EQ(r.runs.size(), 8u);
    EXPECT_EQ(r.runs[2].record->title, "Rig A");  // typed with a trailing blank
    const Grouping& g = r.grouping;
    ASSERT_EQ(g.groups.size(), 2u);
    ASSERT_EQ(g.columns.size(), 3u);
    EXPECT_EQ(g.columns[0].group, 0u);
    EXPECT_EQ(g.columns[1].group, 1u);
    EXPECT_FALSE(g.columns[2].group);
    EXPECT_EQ(g.columns[2].run, 6u);
    EXPECT_EQ(g.groups[0].runs, (std::vector<size_t>{0, 2, 3, 5, 7}));
    EXPECT_EQ(g.groups[1].runs, (std::vector<size_t>{1, 4}));
    EXPECT_EQ(groupLabel(g.groups[0]), "Rig A (ticks, 5 runs)");
    EXPECT_EQ(groupLabel(g.groups[1]), "Rig B (ticks, 2 runs)");
    EXPECT_EQ(groupRecords(g.groups[0], r.runs), "groups.Rpt #1, #3, #4, #6, #8");
    EXPECT_EQ(groupNote(g.groups[0]), "");
    EXPECT_EQ(groupNote(g.groups[1]), "its runs differ in DOS version (6.22, 7.10)");
    for (const Expected& c : Cases) {
        SCOPED_TRACE(caseName(c));
        const GroupLine& line = g.groups[*g.columns[c.column].group].lines[indexOfLine(c.line)];
        EXPECT_EQ(line.count, g.groups[*g.columns[c.column].group].runs.size());
        EXPECT_EQ(medianText(line), c.median);
        EXPECT_EQ(lowestText(line), c.lowest);
        EXPECT_EQ(highestText(line), c.highest);
        if (c.spread < 0) EXPECT_FALSE(line.spread());
        else EXPECT_NEAR(line.spread().value_or(-1), c.spread, 1e-9);
    }
}

std::vector<std::string> splitLines(const std::string& s) {
    std::vector<std::string> lines;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> w;
    std::istringstream in(s);
    for (std::string word; in >> word;) w.push_back(word);
    return w;
}

// The table: the median on the line's row, then the rows of the lowest and
// highest and of the spread; the ratios compare medians.
TEST(GroupedRuns, TheTable) {
    const Read r = readFixture();
    TableOptions wide;
    wide.wide = true;
    const std::string table = formatTable(r.runs, r.grouping, wide);
    const std::vector<std::string> lines = splitLines(table);
    for (const Expected& c : Cases) {
        SCOPED_TRACE(caseName(c));
        const std::string label = Lines[indexOfLine(c.line)].name;
        size_t at = 0;
        while (at < lines.size() && lines[at].rfind(label + " ", 0) != 0) ++at;
        ASSERT_LT(at + 2, lines.size()) << table;
        // The unit, the medians of the two groups (the second with its
        // ratio), the run of its own and its ratio.
        const std::vector<std::string> row = words(lines[at].substr(label.size()));
        ASSERT_EQ(row.size(), 6u) << lines[at];
        EXPECT_EQ(row[1 + c.column], c.median);
        // The run of its own has nothing on the groups' rows.
        const std::vector<std::string> extremes = words(lines[at + 1]), spread = words(lines[at + 2]);
        ASSERT_EQ(extremes.size(), 3u) << lines[at + 1];
        ASSERT_EQ(spread.size(), 3u) << lines[at + 2];
        EXPECT_EQ(extremes[0], "low\u2013high");
        EXPECT_EQ(extremes[1 + c.column], std::string(c.lowest) + "\u2013" + c.highest);
        EXPECT_EQ(spread[0], "spread");
        EXPECT_EQ(spread[1 + c.column], percent(c.spread));
    }
    // Line 1: Rig B's median and the run of its own over Rig A's, 1,516.
    const std::string* line1 = nullptr;
    for (const std::string& l : lines)
        if (l.rfind("Algorithm Data Write Transfer ", 0) == 0) line1 = &l;
    ASSERT_NE(line1, nullptr);
    EXPECT_EQ(words(*line1), (std::vector<std::string>{"Algorithm", "Data", "Write", "Transfer", "kBytes/Sec", "1,516",
                                                       "1,516.5", "1.00", "1,820", "1.20"}));
    EXPECT_NE(table.find("Rig A (ticks, 5"), std::string::npos) << table;
    EXPECT_NE(table.find("#2: its runs differ in DOS version (6.22, 7.10)."), std::string::npos);
    // A field the runs of a group do not share: each value once.
    for (const std::string& l : lines)
        if (l.rfind("DOS version ", 0) == 0) {
            EXPECT_EQ(words(l), (std::vector<std::string>{"DOS", "version", "6.22", "6.22,", "7.10", "6.22"}));
        }
    EXPECT_NE(table.find("\u2265 a lower bound"), std::string::npos);
}

// Beside the references and with their ranges: the references after the
// groups, each a column with its range row, the groups' rows as they were.
TEST(GroupedRuns, TheTableWithRangesAndReferences) {
    Read r = readFixture();
    r.sources.push_back({ReferencesName, readReport(referenceRecords()), true});
    r.runs = collectRuns(r.sources);
    r.grouping = groupRuns(r.runs);
    ASSERT_EQ(r.grouping.groups.size(), 2u);
    ASSERT_EQ(r.grouping.columns.size(), 3u + 18u);
    TableOptions options;
    options.wide = true;
    options.ranges = true;
    const std::vector<std::string> lines = splitLines(formatTable(r.runs, r.grouping, options));
    size_t at = 0;
    while (at < lines.size() && lines[at].rfind("Algorithm Data Write Transfer ", 0) != 0) ++at;
    ASSERT_LT(at + 3, lines.size());
    // The range row: none for a group or a precise run, one for each run
    // by ticks: rig a (10 ticks: 1,820-2,023) and nine references.
    const std::vector<std::string> range = words(lines[at + 1]);
    ASSERT_EQ(range.size(), 1u + 1u + 9u) << lines[at + 1];
    EXPECT_EQ(range[0], "range");
    EXPECT_EQ(range[1], "1,820\u20132,023");
    EXPECT_EQ(words(lines[at + 2]), (std::vector<std::string>{"low\u2013high", "1,300\u20131,820", "1,213\u20131,820"}));
    EXPECT_EQ(words(lines[at + 3]), (std::vector<std::string>{"spread", "34.3%", "40.0%"}));
}

// CSV fields, quoted where they hold a comma.
std::vector<std::string> csvCells(const std::string& row) {
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        if (quoted && c == '"' && i + 1 < row.size() && row[i + 1] == '"') cells.back() += row[++i];
        else if (c == '"') quoted = !quoted;
        else if (c == ',' && !quoted) cells.emplace_back();
        else cells.back() += c;
    }
    return cells;
}

TEST(GroupedRuns, TheCsv) {
    const Read r = readFixture();
    std::vector<std::vector<std::string>> rows;
    const std::string csv = formatCsv(r.runs, r.grouping);
    for (size_t at = 0; at < csv.size();) {
        const size_t end = csv.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        rows.push_back(csvCells(csv.substr(at, end - at)));
        at = end + 2;
    }
    ASSERT_EQ(rows.size(), 4u);  // the header, the two groups, the run on its own
    const std::vector<std::string>& head = rows[0];
    for (const auto& row : rows) ASSERT_EQ(row.size(), head.size());
    auto cell = [&](size_t column, const std::string& name) {
        auto it = std::find(head.begin(), head.end(), name);
        EXPECT_NE(it, head.end()) << name;
        return it == head.end() ? std::string("?") : rows[1 + column][static_cast<size_t>(it - head.begin())];
    };
    for (const Expected& c : Cases) {
        SCOPED_TRACE(caseName(c));
        const LineInfo& info = Lines[indexOfLine(c.line)];
        const std::string name = info.name;
        EXPECT_EQ(cell(c.column, name + " (" + unitText(info.unit) + ")"), plain(c.median));
        EXPECT_EQ(cell(c.column, name + " lowest"), plain(c.lowest));
        EXPECT_EQ(cell(c.column, name + " highest"), plain(c.highest));
        EXPECT_EQ(cell(c.column, name + " count"), c.column == 0 ? "5" : "2");
        const std::string spread = cell(c.column, name + " spread %");
        if (c.spread < 0) EXPECT_EQ(spread, "");
        else EXPECT_NEAR(std::stod(spread), c.spread, 0.0005);
        std::string bounds = bound(c.median) ? "median" : "";
        if (bound(c.highest)) bounds += bounds.empty() ? "highest" : " highest";
        EXPECT_EQ(cell(c.column, name + " lower bounds"), bounds);
    }
    EXPECT_EQ(cell(0, "run"), "1 3 4 6 8");
    EXPECT_EQ(cell(0, "record"), "groups.Rpt #1, #3, #4, #6, #8");
    EXPECT_EQ(cell(0, "runs"), "5");
    EXPECT_EQ(cell(1, "dos_version"), "6.22; 7.10");
    EXPECT_EQ(cell(1, "note"), "its runs differ in DOS version (6.22, 7.10)");
    // The run of its own as it stands, the group's cells blank.
    EXPECT_EQ(cell(2, "title"), "rig a");
    EXPECT_EQ(cell(2, "Algorithm Data Write Transfer (kBytes/Sec)"), "1820");
    EXPECT_EQ(cell(2, "Algorithm Data Write Transfer ticks"), "10");
    EXPECT_EQ(cell(2, "runs"), "");
}

// The value of `key` in the JSON object text: a string with its quotes (no
// escapes in these), else up to its comma or brace.
std::string member(const std::string& object, const std::string& key) {
    const size_t at = object.find("\"" + key + "\": ");
    if (at == std::string::npos) return "(no " + key + ")";
    const size_t from = at + key.size() + 4;
    if (object[from] == '"') return object.substr(from, object.find('"', from + 1) + 1 - from);
    return object.substr(from, object.find_first_of(",}", from) - from);
}

TEST(GroupedRuns, TheJson) {
    const Read r = readFixture();
    const std::string json = formatJson(r.runs, r.sources, &r.grouping);
    ASSERT_TRUE(Json{json}.parses()) << json;
    // "groups" beside "runs", which are all there as they are.
    EXPECT_EQ(formatJson(r.runs, r.sources).find("\"groups\""), std::string::npos);
    EXPECT_EQ(json.find(formatJson(r.runs, r.sources).substr(0, json.find("\n  ],\n  \"groups\""))), 0u);
    const size_t groups = json.find("\n  \"groups\": [");
    ASSERT_NE(groups, std::string::npos);
    const size_t second = json.find("{\"group\": 2, ", groups);
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(json.find("{\"group\": 1, \"label\": \"Rig A (ticks, 5 runs)\",\n     \"title\": \"Rig A\", "
                        "\"timing\": \"ticks\", \"count\": 5, \"runs\": [1, 3, 4, 6, 8]"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"differences\": [{\"fact\": \"dos_version\", \"values\": [\"6.22\", \"7.10\"]}], "
                        "\"note\": \"its runs differ in DOS version (6.22, 7.10)\""),
              second);
    for (const Expected& c : Cases) {
        SCOPED_TRACE(caseName(c));
        const size_t from = c.column == 0 ? groups : second;
        const size_t at = json.find("{\"line\": " + std::to_string(c.line) + ", ", from);
        ASSERT_NE(at, std::string::npos);
        // A figure's object ends before the next one or the list's end.
        const std::string object = json.substr(at, std::min(json.find("},", at), json.find("}]", at)) + 1 - at);
        EXPECT_EQ(member(object, "count"), c.column == 0 ? "5" : "2");
        EXPECT_EQ(member(object, "median"), plain(c.median));
        EXPECT_EQ(member(object, "lowest"), plain(c.lowest));
        EXPECT_EQ(member(object, "highest"), plain(c.highest));
        EXPECT_EQ(member(object, "text"), "\"" + std::string(c.median) + "\"");
        EXPECT_EQ(member(object, "highest_text"), "\"" + std::string(c.highest) + "\"");
        EXPECT_EQ(member(object, "median_bound"), bound(c.median) ? "true" : "false");
        EXPECT_EQ(member(object, "highest_bound"), bound(c.highest) ? "true" : "false");
        if (c.spread < 0) EXPECT_EQ(member(object, "spread"), "null");
        else EXPECT_NEAR(std::stod(member(object, "spread")), c.spread, 0.0005);
    }
}

// A bar as the chart draws it, in order: its width, a group's whisker
// from the lowest to the highest, whether an open arrow follows, its text.
struct Bar {
    double width = 0, low = 0, high = 0;
    bool grouped = false, arrow = false;
    std::string text;
};

std::vector<Bar> bars(const std::string& svg) {
    std::vector<Bar> found;
    const std::regex bar("^<rect x=\"300\" y=\"[0-9.]+\" width=\"([0-9.]+)\" height=\"13\"");
    const std::regex whisker("^<path class=\"group-whisker\" d=\"M([0-9.]+) [0-9.]+ H([0-9.]+) ");
    const std::regex value("^<text class=\"value\"[^>]*>(.*)</text>$");
    std::smatch m;
    for (const std::string& line : splitLines(svg)) {
        if (std::regex_search(line, m, bar)) {
            found.push_back({std::stod(m[1])});
        } else if (found.empty()) {
            continue;
        } else if (std::regex_search(line, m, whisker)) {
            found.back().grouped = true;
            found.back().low = std::stod(m[1]);
            found.back().high = std::stod(m[2]);
        } else if (line.rfind("<path class=\"open-arrow\"", 0) == 0) {
            found.back().arrow = true;
        } else if (std::regex_match(line, m, value)) {
            found.back().text = m[1];
        }
    }
    return found;
}

// The chart: a group's bar ends at its median, its whisker runs from the
// lowest to the highest, its figure says the spread; the legend names it.
TEST(GroupedRuns, TheChart) {
    const Read r = readFixture();
    const std::string svg = formatSvg(r.runs, r.grouping);
    const std::vector<Bar> drawn = bars(svg);
    ASSERT_EQ(drawn.size(), 14u * 3u);  // a bar per line for each column
    for (const Expected& c : Cases) {
        SCOPED_TRACE(caseName(c));
        const Bar& b = drawn[indexOfLine(c.line) * 3 + c.column];
        ASSERT_TRUE(b.grouped);
        const double median = std::stod(plain(c.median));
        EXPECT_NEAR((b.low - 300) / b.width, std::stod(plain(c.lowest)) / median, 0.1 / b.width);
        EXPECT_NEAR((b.high - 300) / b.width, std::stod(plain(c.highest)) / median, 0.1 / b.width);
        EXPECT_EQ(b.arrow, bound(c.highest));
        std::string text = c.median;
        if (c.line == 14) text += "  (DOSBox cycles \u2248 1400)";
        if (c.spread >= 0) text += "  spread " + percent(c.spread);
        EXPECT_EQ(b.text, text);
    }
    // The run of its own keeps its ticks' whisker.
    EXPECT_FALSE(drawn[2].grouped);
    EXPECT_NE(svg.find(">#1  Rig A  (ticks, 5 runs)</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">#3  rig a  (groups.Rpt #7, ticks)</text>"), std::string::npos);
    EXPECT_NE(svg.find(">its runs differ in DOS version (6.22, 7.10)</text>"), std::string::npos);
    EXPECT_NE(svg.find("Group: the bar is the median"), std::string::npos);
}

// Thirty runs of one title on thirty memory sizes: the table's note names
// them all, the legend's is cut short with an ellipsis inside the chart.
TEST(GroupedRuns, ANoteTooLongForTheLegendIsCut) {
    std::vector<Source> sources = {{"groups.Rpt", readReport(fixtureBytes("groups.Rpt"))}};
    std::vector<Record>& records = sources[0].result.records;
    records.resize(1);
    for (uint32_t k = 1; k < 30; ++k) {
        records.push_back(records[0]);
        records.back().memoryKB = 16256 - 128 * k;
    }
    const std::vector<report::Run> runs = collectRuns(sources);
    const Grouping g = groupRuns(runs);
    ASSERT_EQ(g.groups.size(), 1u);
    const std::string note = groupNote(g.groups[0]);
    EXPECT_EQ(note.rfind("its runs differ in memory (16256 kB, 16128 kB, ", 0), 0u) << note;
    EXPECT_NE(note.find(", 12544 kB)"), std::string::npos) << note;
    EXPECT_NE(formatTable(runs, g).find("12544 kB)."), std::string::npos);
    const std::string svg = formatSvg(runs, g);
    const std::regex legendNote("<text x=\"40\" y=\"[0-9.]+\" font-size=\"12\" fill=\"#444\">(its runs differ[^<]*)</text>");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(svg, m, legendNote)) << svg;
    const std::string shown = m[1];
    EXPECT_LT(shown.size(), note.size());
    EXPECT_EQ(shown.substr(shown.size() - 3), "\u2026");
    EXPECT_EQ(note.rfind(shown.substr(0, shown.size() - 3), 0), 0u);
}

// A run that lacks a figure is left out of that line: the last run of Rig A
// cut in row 12, so its memory lines are gone (the even count of four then
// gives the mean of the two middle figures).
TEST(GroupedRuns, ACutRecordIsLeftOutOfTheLinesItLacks) {
    const Read whole = readFixture();
    const Record& last = whole.sources[0].result.records[7];
    const Read r = readFixture(fixtureBytes("groups.Rpt").substr(0, last.rowOffsets[12] + 10));
    ASSERT_EQ(r.sources[0].result.damage.size(), 1u);
    ASSERT_EQ(r.grouping.groups.size(), 2u);
    const Group& a = r.grouping.groups[0];
    ASSERT_EQ(a.runs.size(), 5u);
    // Line 1 still has all five; line 7 four: 18,200, 12,133, 9,100, 7,280.
    EXPECT_EQ(a.lines[indexOfLine(1)].count, 5u);
    const GroupLine& line7 = a.lines[indexOfLine(7)];
    EXPECT_EQ(line7.count, 4u);
    EXPECT_EQ(medianText(line7), "10,616.5");
    EXPECT_EQ(lowestText(line7), "7,280");
    EXPECT_EQ(highestText(line7), "18,200");
    EXPECT_EQ(spreadText(line7), "102.9%");
    TableOptions wide;
    wide.wide = true;
    const std::string table = formatTable(r.runs, r.grouping, wide);
    EXPECT_NE(table.find("102.9% (4 of 5)"), std::string::npos) << table;
    EXPECT_NE(table.find("#1 (1 damaged)"), std::string::npos);
    EXPECT_NE(formatJson(r.runs, r.sources, &r.grouping).find("\"complete\": false,\n     \"differences\""),
              std::string::npos);
}

// The timing and the references keep runs apart: a precise run of the same
// title is a group of its own (here one, so a run of its own), a reference
// of that title is never taken into the user's group; a mean of two middle
// figures of which one is a lower bound is marked as one.
TEST(GroupedRuns, TimingAndReferencesKeepRunsApart) {
    std::vector<Source> sources = {{"groups.Rpt", readReport(fixtureBytes("groups.Rpt"))}};
    ReadResult& result = sources[0].result;
    result.records.resize(3);  // Rig A, Rig B, Rig A
    Record precise = result.records[0];
    for (size_t i = 0; i < Lines.size(); ++i) precise.figures[i].precise = Lines[i].unit == Unit::KBytesPerSec;
    ASSERT_EQ(recordTiming(precise), Timing::Precise);
    result.records.push_back(precise);
    sources.push_back({"references", ReadResult{{result.records[0], result.records[2]}, {}}, true});
    const std::vector<report::Run> runs = collectRuns(sources);
    const Grouping g = groupRuns(runs);
    ASSERT_EQ(g.groups.size(), 1u);
    EXPECT_EQ(g.groups[0].runs, (std::vector<size_t>{0, 2}));
    ASSERT_EQ(g.columns.size(), 5u);  // Rig A, Rig B, the precise run, the two references
    for (size_t c = 1; c < 5; ++c) EXPECT_FALSE(g.columns[c].group) << c;
    EXPECT_EQ(g.columns[2].run, 3u);
    // Line 4 of the two: 36,400 over one tick and 18,200 over two.
    const GroupLine& line4 = g.groups[0].lines[indexOfLine(4)];
    EXPECT_EQ(medianText(line4), "\u2265" "27,300");
    EXPECT_FALSE(line4.spread());
    // The ratios compare the medians: the references' 1,516 and 1,820 over
    // Rig A's (1,516 + 1,820) / 2 on line 1.
    const size_t line1 = indexOfLine(1);
    EXPECT_NEAR(*ratioToFirstColumn(g, runs, 3, line1), 1516.0 / 1668, 1e-12);
    EXPECT_NEAR(*ratioToFirstColumn(g, runs, 4, line1), 1820.0 / 1668, 1e-12);
}

}  // namespace
