/*
 * Recovers the results panel's figures from the characters on the screen. panelShown recognises
 * the panel by four frame cells, and resultLinesText then walks the panel's known positions from
 * the top down, keeping the lines whose unit is already printed. Rows that are missing or too
 * short count as not matching, so a partial screen is accepted.
 */
#include "host_programs/result_text.h"

#include <algorithm>
#include <cstring>

#include "bench/report_record.h"
#include "codepage/cp437.h"

namespace host {

namespace {

// The cast matters where char is signed: a code above 127 would otherwise compare as a negative
// number.
bool cellIs(const std::vector<std::string>& rows, int row, int col, uint8_t ch) {
    return row < static_cast<int>(rows.size()) && col < static_cast<int>(rows[row].size()) &&
           static_cast<uint8_t>(rows[row][col]) == ch;
}

// The length test comes first because compare throws when `col` lies beyond the end of the row.
bool holds(const std::string& row, int col, const char* text) {
    const size_t length = std::strlen(text);
    return row.size() >= col + length && row.compare(col, length, text) == 0;
}

// Where a line's unit stands once its figure is printed, and that unit.
int unitColumn(const bench::ResultLine& line, bool labelled) {
    return line.pos.col + (labelled ? bench::RateAfterLabel : 0) + bench::RateUnitAt;
}

std::string trimmedUtf8(std::string cells) {
    // The explicit length 2 keeps the NUL in the set, so empty cells are trimmed like spaces. For
    // a row of blanks only, npos + 1 wraps to 0 and everything is erased.
    cells.erase(cells.find_last_not_of(std::string(" \0", 2)) + 1);
    return codepage::cp437ToUtf8(cells);
}

}  // namespace

bool panelShown(const std::vector<std::string>& rows) {
    const int last = bench::RecordColumns - 1;
    return cellIs(rows, 1, 0, bench::FrameTopLeft) && cellIs(rows, 1, last, bench::FrameTopRight) &&
           cellIs(rows, 2, 0, bench::FrameSide) && cellIs(rows, 2, last, bench::FrameSide);
}

std::string resultLinesText(const std::vector<std::string>& rows) {
    // Indexes are sorted, not the lines themselves, because the index tells the instruction rate
    // from the labelled lines.
    std::vector<int> order;
    for (int i = 0; i < bench::ResultLineCount; ++i) order.push_back(i);
    std::sort(order.begin(), order.end(),
              [](int a, int b) { return bench::ResultLines[a].pos.row < bench::ResultLines[b].pos.row; });
    std::string text;
    int lastRow = -1;
    for (int i : order) {
        const bench::ResultLine& line = bench::ResultLines[i];
        const bool labelled = i != bench::InstructionRate;
        if (line.pos.row >= static_cast<int>(rows.size())) continue;
        const std::string& row = rows[line.pos.row];
        if (!holds(row, unitColumn(line, labelled), labelled ? bench::RateUnit : bench::InstructionUnit)) continue;
        const int from = labelled ? line.pos.col : bench::StartLabelPos.col;
        const int to = labelled ? line.pos.col + bench::RateAfterLabel + bench::RateTextLength : bench::RecordColumns - 1;
        // lastRow moves only when a line is printed, so an unfilled line leaves a gap too: after
        // row 5, row 6 follows directly, while row 7 or row 9 gets one empty line before it.
        if (lastRow >= 0 && line.pos.row > lastRow + 1) text += '\n';
        text += (labelled ? "" : " ") + trimmedUtf8(row.substr(from, to - from)) + '\n';
        lastRow = line.pos.row;
    }
    return text;
}

}  // namespace host
