// Report files read into the sources that the views show, with what went
// wrong on the way: one way for kolvex-report and for the page.
#pragma once

#include <string>
#include <vector>

#include "tools/report/byte_stream.h"
#include "tools/report/runs.h"

namespace report {

// A report file to read: the name the views and the messages give it, and
// its bytes.
struct ReportInput {
    std::string name;
    ByteReader read;
};

// What was read. The sources in the order named, each read as a stream, and
// the reference records after them when asked for; a file none of whose
// bytes could be read has no source. One line for each place of damage and
// each file that could not be read, in the order found, without a program's
// name: "FILE: record 2, row 13 (offset 3440): ...", "FILE: cannot read: No
// such file or directory", "the reference records: ...". The status they
// make: 2 when a file could not be read, whatever the damage; else 1 when a
// file has damage (the references' own counts for nothing); else 0.
struct LoadedReports {
    std::vector<Source> sources;
    std::vector<std::string> problems;
    int status = 0;
};

LoadedReports loadReports(std::vector<ReportInput> inputs, bool references);

}  // namespace report
