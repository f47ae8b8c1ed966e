// The files kolvex-report reads and writes: report files and standard input
// as streams of bytes, the report of the current folder, standard output and
// the chart's file.
#pragma once

#include <stddef.h>

#include <optional>
#include <string>

#include "tools/report/byte_stream.h"

namespace report {

// The bytes of the file named, or of standard input for "-". The file is
// opened at the first read, so that one that cannot be opened is said in its
// turn: that read fails with the system's reason, as a failed read does.
ByteReader fileReader(const std::string& name);

// The report Kolvex appends to in the current folder, as its DOS finds the
// name: KOLVEX.RPT spelt so, else the first entry in name order whose name
// is that in another case; none when there is none.
std::optional<std::string> reportInThisFolder();

// The width the table must fit: standard output's when it is a terminal,
// else COLUMNS, else 80.
size_t tableWidth();

// All of text on standard output; false, with the reason said on standard
// error, when it cannot be written.
bool writeOutput(const std::string& text);

// The chart into its file, made or emptied first; false, with the reason
// said on standard error, when it cannot be written.
bool writeChart(const std::string& file, const std::string& svg);

}  // namespace report
