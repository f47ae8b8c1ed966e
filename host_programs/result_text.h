// The results panel's lines as text, for the user's terminal or file once
// the panel is gone: read from the characters of the screen's rows.
#pragma once

#include <string>
#include <vector>

namespace host {

// True when `rows` (the characters of the screen's rows, 80 a row, row 0
// first) show Kolvex's results panel: its top frame and its sides.
bool panelShown(const std::vector<std::string>& rows);

// The result lines that `rows` show filled in (a figure with its unit), in
// the panel's order from the top, as UTF-8 text, each with its newline, and
// an empty line where the panel leaves a row between two of them. A
// labelled line is its label and figure; the instruction rate's line is its
// row from the start time through the stop time. Empty when none is filled.
std::string resultLinesText(const std::vector<std::string>& rows);

}  // namespace host
