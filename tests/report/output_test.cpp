#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "tests/report/fixture_files.h"
#include "tools/report/cp437.h"
#include "tools/report/report_output.h"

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

TEST(ReportCsv, OneRowPerRun) {
    auto sources = twoRuns();
    std::string csv = formatCsv(collectRuns(sources));
    auto lines = splitLines(csv);
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& l : lines) EXPECT_EQ(l.back(), '\r');
    EXPECT_EQ(lines[0].rfind("run,file,record,complete,title,date,start,stop,", 0), 0u);
    EXPECT_NE(lines[0].find(",Algorithm Data Read Transfer (kBytes/Sec),"), std::string::npos);
    EXPECT_NE(lines[0].find(",Instruction rate (MIpS),timing,dosbox_cycles,Algorithm Data Read Transfer ticks,"
                            "Algorithm Data Read Transfer low,Algorithm Data Read Transfer high,"),
              std::string::npos);
    EXPECT_NE(lines[0].find(",Composite BUS Data Transfer Rate high\r"), std::string::npos);
    EXPECT_EQ(lines[1].rfind(
                  "1,runs/two.Rpt,1,yes,\"Qorv 386DX-33 <K\"\"&\\ M\u00FCller, 4 MB, C: 17 mSec\",Thu Feb 29 2024  60,"
                  " 1:05:09 pm, 1:06:41 pm,1.0B,6.22,AT,16256,16256,G P1 S2 U AB,OFF,C,C:\\$KX10B$,"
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
    EXPECT_NE(lines[2].find(",Tue Jan  1 1980   1,11:59:58 pm,12:01:02 am,1.0B,7.10,F8,,--- 0,g P0 S1 u ab,OFF,D,"),
              std::string::npos);
    EXPECT_NE(lines[2].find(",0.012,ticks,0,"), std::string::npos) << lines[2];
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
    EXPECT_NE(json.find("{\"line\": 2, \"label\": \"Algorithm Data Read Transfer\", \"unit\": \"kBytes/Sec\", "
                        "\"composite\": false, \"value\": 2730, \"shown\": \"2,730\", \"ratio_to_first\": 2.0000, "
                        "\"ticks\": [], \"low\": null, \"high\": null}"),
              std::string::npos);
    EXPECT_NE(json.find("{\"line\": 14, \"label\": \"Instruction rate\", \"unit\": \"MIpS\", \"composite\": false, "
                        "\"value\": 0.012, \"shown\": \".012\", \"ratio_to_first\": 0.0029}"),
              std::string::npos);
    EXPECT_NE(json.find("\"value\": 123, \"shown\": \"123\", \"ratio_to_first\": null, \"ticks\": [294, 295], "
                        "\"low\": 123.39, \"high\": 124.232}"),
              std::string::npos);
    EXPECT_NE(json.find("\"timing\": \"ticks\", \"dosbox_cycles\": 4200,"), std::string::npos);
    EXPECT_NE(json.find("\"timing\": \"ticks\", \"dosbox_cycles\": 0,"), std::string::npos);
    EXPECT_NE(json.find("\"damage\": []"), std::string::npos);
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

}  // namespace
