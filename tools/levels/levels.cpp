/*
 * Turns a tab-separated table of program error levels into three texts: a C++ header, a DOS manual
 * and a Markdown document. parseTable comes first: it checks each row and throws at the first bad
 * one, naming the input and the line. The functions that make the texts take its rows in table
 * order and repeat none of its checks, so rows built another way must already keep the same rules.
 * Everything works on strings in memory; no function here opens a file or keeps state that changes
 * between calls.
 */
#include "tools/levels/levels.h"

#include <stdexcept>

namespace levels {

namespace {

[[noreturn]] void fault(const std::string& name, int line, const std::string& what) {
    throw std::runtime_error(name + ":" + std::to_string(line) + ": " + what);
}

// Keeps empty parts: n separators always give n + 1 parts, so "a,,b" split at a comma gives "a",
// "" and "b", and an empty text gives one empty part. parseTable needs this to count columns, and
// the line numbers in faults depend on it.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t begin = 0;
    for (size_t at; (at = text.find(separator, begin)) != std::string::npos; begin = at + 1)
        parts.push_back(text.substr(begin, at - begin));
    parts.push_back(text.substr(begin));
    return parts;
}

bool validLevel(const std::string& level) {
    if (level == "*") return true;
    // The length and digit tests must come before stoi, which would throw its own exception,
    // without name or line, on an empty or non-numeric text.
    if (level.empty() || level.size() > 3 || level.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return std::stoi(level) <= 255;
}

// The name becomes an enumerator of LevelCase in cppTable, hence the narrow alphabet. "any" is
// refused because cppTable gives that enumerator to rows marked "-".
bool validCase(const std::string& kase) {
    return kase == "-" ||
           (!kase.empty() && kase != "any" && kase.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos);
}

std::string noneAsEmpty(const std::string& column) { return column == "-" ? "" : column; }

// What the manual says before a sentence that holds for one program only.
std::string programsLead(const std::string& programs) {
    if (programs == "kolvex") return "Kolvex only. ";
    if (programs == "kolsnap") return "Kolsnap only. ";
    return "";
}

// The manual's entry for a row: "    5  DOS denied access ...".
std::string manualEntry(const Row& row) {
    std::string label = row.level == "*" ? "other" : row.level;
    // Pads the label to five columns and adds two blanks, which matches the indent of seven for
    // the lines that follow. "other" fills all five; a longer label would make the unsigned
    // subtraction wrap round, but validLevel allows three digits at most.
    std::string first = std::string(5 - label.size(), ' ') + label + "  ";
    return wrap(programsLead(row.programs) + row.dos, first, std::string(7, ' '), ManualWidth);
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains what it
    // replaces, as "\r\n" contains "\n", is not found again. An empty from would never end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The manual's text in code page 437: "≈" is the one glyph it uses beside
// printable ASCII, the part every code page shares.
std::string toCp437(const std::string& text, const std::string& name) {
    static const std::string AlmostEqual = "\u2248";
    std::string out;
    int line = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, AlmostEqual.size(), AlmostEqual) == 0) {
            out += '\xF7';
            // The loop's own ++i takes the last byte of the glyph.
            i += AlmostEqual.size() - 1;
            continue;
        }
        char c = text[i];
        if (c == '\t') fault(name, line, "a tab");
        // Bytes above 0x7F fail one of the two comparisons whether char is signed or not. A
        // carriage return is refused too, so the text must come with bare newlines.
        if (c != '\n' && (c < ' ' || c > '~'))
            fault(name, line, "a character without its code page 437 byte here");
        if (c == '\n') ++line;
        out += c;
    }
    return out;
}

void checkWidths(const std::string& text, const std::string& name) {
    std::vector<std::string> lines = split(text, '\n');
    // Counts bytes as columns, which holds only after toCp437 has made each glyph one byte.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].size() > ManualWidth)
            fault(name, static_cast<int>(i + 1),
                  std::to_string(lines[i].size()) + " columns, over " + std::to_string(ManualWidth) + ": " + lines[i]);
}

}  // namespace

std::vector<Row> parseTable(const std::string& text, const std::string& name) {
    std::vector<Row> rows;
    std::vector<std::string> lines = split(text, '\n');
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const int number = static_cast<int>(i + 1);
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> columns = split(line, '\t');
        if (columns.size() != 5) fault(name, number, "a row needs 5 tab-separated columns: " + line);
        Row row{number, columns[0], columns[1], columns[2], columns[3], columns[4]};
        if (!validLevel(row.level)) fault(name, number, "the level must be 0 to 255 or *: " + row.level);
        // The pair is accepted in this order and with one blank only; programsLead and
        // markdownTable compare or replace that exact text.
        if (row.programs != "kolvex" && row.programs != "kolsnap" && row.programs != "kolvex kolsnap")
            fault(name, number, "programs must be kolvex, kolsnap or \"kolvex kolsnap\": " + row.programs);
        if (!validCase(row.kase)) fault(name, number, "the case must be - or a name in a-z (not any): " + row.kase);
        rows.push_back(row);
    }
    return rows;
}

std::string cString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Breaks at blanks only. A word longer than the width stays whole on a line that is too long,
// which checkWidths then reports for the manual. The first word joins the opening text without a
// blank, even if that passes the width, and the result has no newline at its end.
std::string wrap(const std::string& text, const std::string& first, const std::string& indent, size_t width) {
    std::string done;
    std::string line = first;
    bool lineHasWord = false;
    for (const std::string& word : split(text, ' ')) {
        if (word.empty()) continue;  // two blanks part words as one does
        // The 1 is the blank before the word: at width 10, a line of 6 takes a word of 3 (6 + 1 +
        // 3 = 10) but not one of 4.
        if (lineHasWord && line.size() + 1 + word.size() > width) {
            done += line + "\n";
            line = indent + word;
        } else {
            line += (lineHasWord ? " " : "") + word;
        }
        lineHasWord = true;
    }
    return done + line;
}

std::string cppTable(const std::vector<Row>& rows) {
    // "any" is always the first enumerator; the others follow in the order the table first uses
    // them, each once.
    std::vector<std::string> cases = {"any"};
    for (const Row& row : rows) {
        std::string kase = row.kase == "-" ? "any" : row.kase;
        bool known = false;
        for (const std::string& c : cases) known |= c == kase;
        if (!known) cases.push_back(kase);
    }
    std::string enumerators;
    for (const std::string& c : cases) enumerators += (enumerators.empty() ? "" : ", ") + c;

    std::string entries;
    for (const Row& row : rows) {
        bool kolvex = row.programs.find("kolvex") != std::string::npos;
        bool kolsnap = row.programs.find("kolsnap") != std::string::npos;
        // "*" becomes -1, which no numbered level can equal.
        entries += "    {" + (row.level == "*" ? std::string("-1") : row.level) + ", " + (kolvex ? "true" : "false") +
                   ", " + (kolsnap ? "true" : "false") + ", LevelCase::" + (row.kase == "-" ? "any" : row.kase) +
                   ",\n     " + cString(noneAsEmpty(row.host)) + ",\n     " + cString(noneAsEmpty(row.dos)) + "},\n";
    }
    return "// Made by tools/levels from docs/levels.tsv: edit that table, not this file.\n"
           "#pragma once\n"
           "\n"
           "namespace host {\n"
           "\n"
           "// Which sentence of a level with several: the table's cases; any for a\n"
           "// row that holds in every case.\n"
           "enum class LevelCase { " + enumerators + " };\n"
           "\n"
           "struct LevelMeaning {\n"
           "    int level;  // -1: any other DOS error code\n"
           "    bool kolvex, kolsnap;\n"
           "    LevelCase when;\n"
           "    const char* host;  // \"\" when the host programs never end so\n"
           "    const char* dos;   // \"\" when the DOS programs never end so\n"
           "};\n"
           "\n"
           "inline constexpr LevelMeaning LevelMeanings[] = {\n" +
           entries +
           "};\n"
           "\n"
           "}  // namespace host\n";
}

std::string manual(const std::vector<Row>& rows, const std::string& templateText, const std::string& name) {
    std::string levels;
    for (const Row& row : rows)
        if (row.dos != "-") levels += (levels.empty() ? "" : "\n") + manualEntry(row);
    // The order of the steps matters: levels go in first so that their text is converted and
    // measured too, and the carriage returns come last because toCp437 refuses them and
    // checkWidths would count them as a column.
    std::string text = templateText;
    replaceAll(text, "@LEVELS@", levels);
    // Lines are counted in the manual as made, the levels in place.
    const std::string made = name + " with the levels";
    text = toCp437(text, made);
    checkWidths(text, made);
    replaceAll(text, "\n", "\r\n");
    return text;
}

std::string markdownTable(const std::vector<Row>& rows) {
    std::string table = "| level | program | Linux programs (on standard error) | DOS programs (KOLVEX.TXT) |\n"
                        "|---|---|---|---|\n";
    for (const Row& row : rows) {
        // A row for level 5 with case "disk" is labelled "5 (disk)". Unlike in the header, a "-"
        // for a missing sentence stays in its cell.
        std::string label = row.level == "*" ? "other" : row.level;
        if (row.kase != "-") label += " (" + row.kase + ")";
        std::string who = row.programs;
        replaceAll(who, " ", ", ");
        table += "| " + label + " | " + who + " | " + row.host + " | " + row.dos + " |\n";
    }
    return table;
}

std::string levelsDocument(const std::vector<Row>& rows) {
    return "# Error levels\n"
           "\n"
           "<!-- Made by make_levels from docs/levels.tsv: edit that table, then\n"
           "     cmake --build --preset host --target levels_doc -->\n"
           "\n"
           "Both programs end with an error level (`echo $?` on Linux, `IF ERRORLEVEL`\n"
           "in DOS). Every level other than 0 comes with its sentence on standard error\n"
           "from the host programs; KOLVEX.TXT, the DOS manual, gives the DOS\n"
           "programs' meanings. Both come from one table, `docs/levels.tsv`; {file} is\n"
           "the file the program was using, {dir} its folder, {drive} its drive letter,\n"
           "{typed} what the user typed that the sentence quotes, {reason} the host's\n"
           "words for why it refused a file.\n"
           "\n" +
           markdownTable(rows);
}

}  // namespace levels
