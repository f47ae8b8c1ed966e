// What make_levels makes of a table of levels: the rows it reads and the
// ones it refuses, the C++ table, the manual's entries wrapped at 78 columns
// in code page 437, and docs/levels.md.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tools/levels/levels.h"

namespace {

// Rows of the real table's kinds: a case, one program, a level with no DOS
// sentence, "*" and quoting.
const std::string Table =
    "# a comment\n"
    "\n"
    "5\tkolvex kolsnap\treadonly\t{file} is read-only.\t-\n"
    "5\tkolvex kolsnap\t-\t{file} \"cannot\" be written.\tDOS denied access.\n"
    "96\tkolsnap\t-\tNo screen in C:\\.\t-\n"
    "*\tkolvex\t-\tDOS ended {program}.\tDOS refused a call.\n";

// Each call parses Table afresh under the name t.tsv, the name that fault messages carry in front
// of the line number.
std::vector<levels::Row> rows() { return levels::parseTable(Table, "t.tsv"); }

// Returns the message of the runtime_error that the call threw, or an empty string if it threw
// nothing, so that an empty result stands for accepted input. An exception of another kind passes
// through and fails the test.
std::string faultOf(const std::function<void()>& make) {
    try {
        make();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(Levels, RowsAreReadColumnByColumn) {
    std::vector<levels::Row> r = rows();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].line, 3);
    EXPECT_EQ(r[0].level, "5");
    EXPECT_EQ(r[0].programs, "kolvex kolsnap");
    EXPECT_EQ(r[0].kase, "readonly");
    EXPECT_EQ(r[0].host, "{file} is read-only.");
    // The parser keeps "-" as it stands; cppTable later writes it as an empty string.
    EXPECT_EQ(r[0].dos, "-");
    EXPECT_EQ(r[2].host, "No screen in C:\\.");
    EXPECT_EQ(r[3].level, "*");
    EXPECT_EQ(r[3].line, 6);
}

TEST(Levels, RowsThatAreNoRowsAreRefusedWithTheirLine) {
    const struct {
        std::string row;
        std::string fault;
    } cases[] = {
        {"5\tkolvex\t-\tHost.", "t.tsv:2: a row needs 5 tab-separated columns: 5\tkolvex\t-\tHost."},
        {"5\tkolvex\t-\tHost.\tDOS.\textra", "t.tsv:2: a row needs 5 tab-separated columns"},
        {"256\tkolvex\t-\tHost.\tDOS.", "t.tsv:2: the level must be 0 to 255 or *: 256"},
        {"x\tkolvex\t-\tHost.\tDOS.", "t.tsv:2: the level must be 0 to 255 or *: x"},
        {"\tkolvex\t-\tHost.\tDOS.", "t.tsv:2: the level must be 0 to 255 or *: "},
        {"5\tkolvex, kolsnap\t-\tHost.\tDOS.", "t.tsv:2: programs must be kolvex, kolsnap or \"kolvex kolsnap\""},
        {"5\tkolsnap kolvex\t-\tHost.\tDOS.", "t.tsv:2: programs must be"},
        {"5\tkolvex\tread-only\tHost.\tDOS.", "t.tsv:2: the case must be - or a name in a-z (not any): read-only"},
        {"5\tkolvex\tReadOnly\tHost.\tDOS.", "t.tsv:2: the case must be"},
        {"5\tkolvex\tany\tHost.\tDOS.", "t.tsv:2: the case must be"},
        {"5\tkolvex\t\tHost.\tDOS.", "t.tsv:2: the case must be"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        std::string fault = faultOf([&] { levels::parseTable("# header\n" + c.row + "\n", "t.tsv"); });
        // rfind from position 0 tests for a prefix, so a case may give just the start of its
        // message. A row that is accepted leaves fault empty and fails here, as no expected text
        // is empty.
        EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault;
    }
}

TEST(Levels, SentencesAsCppStrings) {
    // The quotes around the text belong to the result. Backslashes and inner quotes gain a
    // backslash; braces and percent signs stay as they are.
    const struct {
        std::string text, literal;
    } cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"C:\\KOLVEX.RPT", "\"C:\\\\KOLVEX.RPT\""},
        {"say \"x\"", "\"say \\\"x\\\"\""},
        {"{file}; 100%", "\"{file}; 100%\""},
    };
    for (const auto& c : cases) EXPECT_EQ(levels::cString(c.text), c.literal) << c.text;
}

TEST(Levels, WrappingKeepsLinesWithinTheWidth) {
    // The first prefix takes 5 columns, so 5 + 70 + 1 + 2 = 78 still fits with "ab", while "abc"
    // makes 79 and moves down behind the 7 blanks of the second prefix.
    const std::string w70(70, 'w'), w80(80, 'w');
    const struct {
        std::string text;
        size_t width;
        std::string wrapped;
    } cases[] = {
        {"a b c", 78, "  1  a b c"},
        // 78 columns fit, the 79th goes to the next line.
        {w70 + " abc", 78, "  1  " + w70 + "\n       abc"},
        {w70 + " ab", 78, "  1  " + w70 + " ab"},
        {"one two three", 12, "  1  one two\n       three"},
        // A word longer than a line stands alone on its line.
        {"a " + w80 + " b", 78, "  1  a\n       " + w80 + "\n       b"},
        {"two  blanks", 78, "  1  two blanks"},
    };
    for (const auto& c : cases) EXPECT_EQ(levels::wrap(c.text, "  1  ", "       ", c.width), c.wrapped) << c.text;
}

TEST(Levels, CppTableHasTheCasesAsAnEnumeration) {
    std::string header = levels::cppTable(rows());
    // "-" in the case column becomes the enumerator any, which is why parseTable refuses a case of
    // that name.
    EXPECT_NE(header.find("enum class LevelCase { any, readonly };\n"), std::string::npos) << header;
    // The two flags are kolvex and kolsnap, in that order: the row for 96 names kolsnap alone and
    // gets false, true.
    EXPECT_NE(header.find("    {5, true, true, LevelCase::readonly,\n     \"{file} is read-only.\",\n     \"\"},\n"),
              std::string::npos)
        << header;
    EXPECT_NE(header.find("    {96, false, true, LevelCase::any,\n     \"No screen in C:\\\\.\",\n     \"\"},\n"),
              std::string::npos)
        << header;
    // "*" becomes -1, which no real level from 0 to 255 can equal.
    EXPECT_NE(header.find("    {-1, true, false, LevelCase::any,\n"), std::string::npos) << header;
}

TEST(Levels, ManualEntriesInCodePage437WithCrLf) {
    std::string text = levels::manual(rows(), "Levels \u2248 codes:\n\n@LEVELS@\n\nEnd.\n", "m.in");
    // Of the four rows two become entries, since those with "-" as their DOS sentence are left
    // out. The level is right-aligned in 5 columns with 2 blanks after it, and a row for one
    // program names it first. The UTF-8 sign in the template comes out as the single byte F7.
    EXPECT_EQ(text,
              "Levels \xF7 codes:\r\n\r\n"
              "    5  DOS denied access.\r\n"
              "other  Kolvex only. DOS refused a call.\r\n"
              "\r\nEnd.\r\n");
    // A long sentence wraps at 78 columns under its text.
    std::string longRow = "103\tkolvex kolsnap\t-\t-\t" + std::string(60, 'x') + " " + std::string(20, 'y') + "\n";
    // On one line this would take 7 + 60 + 1 + 20 = 88 columns.
    EXPECT_EQ(levels::manual(levels::parseTable(longRow, "t"), "@LEVELS@\n", "m.in"),
              "  103  " + std::string(60, 'x') + "\r\n       " + std::string(20, 'y') + "\r\n");
}

TEST(Levels, ManualThatCannotBeWrittenIsRefused) {
    // An empty fault marks a text that must be accepted, here a line of exactly 78 columns. A
    // carriage return in the template is refused, as manual adds its own. The last case has a word
    // that wrap cannot split: 7 + 80 = 87 columns.
    const struct {
        std::string templateText;
        std::string tableRow;
        std::string fault;
    } cases[] = {
        {"ok\n" + std::string(79, 'x') + "\n", "", "m.in with the levels:2: 79 columns, over 78"},
        {std::string(78, 'x') + "\n", "", ""},
        {"a\tb\n", "", "m.in with the levels:1: a tab"},
        {"caf\u00E9\n", "", "m.in with the levels:1: a character without its code page 437 byte here"},
        {"a\r\nb\n", "", "m.in with the levels:1: a character without its code page 437 byte here"},
        {"@LEVELS@\n", "5\tkolvex kolsnap\t-\t-\t" + std::string(80, 'x') + "\n", "m.in with the levels:1: 87 columns, over 78"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templateText);
        std::string fault = faultOf([&] { levels::manual(levels::parseTable(c.tableRow, "t"), c.templateText, "m.in"); });
        EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault;
        // An empty string is a prefix of every message, so the check above would let a fault
        // through where none is expected.
        EXPECT_EQ(fault.empty(), c.fault.empty()) << fault;
    }
}

TEST(Levels, DocumentHoldsTheTableRowForRow) {
    const std::string table =
        "| level | program | Linux programs (on standard error) | DOS programs (KOLVEX.TXT) |\n"
        "|---|---|---|---|\n"
        "| 5 (readonly) | kolvex, kolsnap | {file} is read-only. | - |\n"
        "| 5 | kolvex, kolsnap | {file} \"cannot\" be written. | DOS denied access. |\n"
        "| 96 | kolsnap | No screen in C:\\. | - |\n"
        "| other | kolvex | DOS ended {program}. | DOS refused a call. |\n";
    EXPECT_EQ(levels::markdownTable(rows()), table);
    const std::string document = levels::levelsDocument(rows());
    EXPECT_EQ(document.rfind("# Error levels\n", 0), 0u);
    ASSERT_GE(document.size(), table.size());
    EXPECT_EQ(document.substr(document.size() - table.size()), table);
}

}  // namespace
