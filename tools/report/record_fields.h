// What the reader's two parts share: the record reader (report_reader.cpp),
// which finds records and their rows, and the field reader
// (record_fields.cpp), which takes the fields from the rows found.
#pragma once

#include <stddef.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/report/report_reader.h"

namespace report {

// The one way damage is written down: at a record's row (record 0 and NoRow
// for bytes outside any record) and an offset in the file.
Damage damageAt(size_t record, int row, size_t offset, std::string what);

// Fills the record's survey, clock and figure fields from the rows it holds;
// a row that is there but does not hold its fields adds damage at that row.
// Missing rows add none: the record reader has named them.
void readFields(Record& r, std::vector<Damage>& damage);

// The text without the blanks and NULs around it.
std::string trimmed(std::string_view s);

// printf-style text, for the damage messages.
template <class... Args>
std::string formatted(const char* format, Args... args) {
    char buf[160];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

}  // namespace report
