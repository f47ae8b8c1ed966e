// The one table of error levels, docs/levels.tsv, and what is made of it: the
// host programs' C++ table, the DOS manual's level section and docs/levels.md.
// Every function that reads the table or a template throws
// std::runtime_error with a message that names the file and line at fault.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

namespace levels {

// One row of the table, its columns as written ("-" where a column has none).
struct Row {
    int line = 0;          // where in the table, for messages
    std::string level;     // 0 to 255, or "*" for any other DOS error code
    std::string programs;  // "kolvex", "kolsnap" or "kolvex kolsnap"
    std::string kase;      // "-" for any case, else the case's name
    std::string host;      // the Linux programs' sentence
    std::string dos;       // the DOS manual's sentence
};

// The manual's lines are at most this many columns.
constexpr size_t ManualWidth = 78;

// The rows of the table's text (`name` for messages): one a line, five
// columns apart by tabs; blank lines and lines starting with '#' are
// skipped. A level must be a number from 0 to 255 or "*", programs one of
// the three forms, a case "-" or a name of lower-case letters (not "any",
// which stands for "-" in C++).
std::vector<Row> parseTable(const std::string& text, const std::string& name);

// The text as a C++ string literal: in double quotes, '\' and '"' escaped.
std::string cString(const std::string& text);

// The words of `text` (apart by blanks) in lines of at most `width`
// columns, the first line after `first`, the others after `indent`, joined
// by LF; a word longer than a line stands alone on its line.
std::string wrap(const std::string& text, const std::string& first, const std::string& indent, size_t width);

// The C++ header the host programs print their sentences from: the cases
// of the table as `enum class LevelCase` (`any` for "-", then each case's
// name as written), and `LevelMeanings`, one entry a row in the table's
// order, "-" as "".
std::string cppTable(const std::vector<Row>& rows);

// The DOS manual from its template (`name` for messages): every "@LEVELS@"
// replaced by the rows that have a DOS sentence, each as its level (right
// in five columns, "other" for "*"), two blanks and the sentence after
// "Kolvex only. " or "Kolsnap only. " where it applies, wrapped at
// ManualWidth and indented 7. The result is code page 437 with CR LF line
// ends; the text must be printable ASCII and "≈", without tabs, and no
// line of the manual may be over ManualWidth columns (a message counts
// lines in the manual as made).
std::string manual(const std::vector<Row>& rows, const std::string& templateText, const std::string& name);

// The table of levels in Markdown, a line a row.
std::string markdownTable(const std::vector<Row>& rows);

// docs/levels.md whole: its heading, what the levels are, markdownTable(rows).
std::string levelsDocument(const std::vector<Row>& rows);

}  // namespace levels
