// The reader as the page calls it from JavaScript: report files handed in
// from the browser are read by the same code as kolvex-report, and its views
// come back as UTF-8 text. Texts returned stay valid until the next call.
#pragma once

#include <stddef.h>

extern "C" {

// Forgets every file read so far.
void clearReports();

// Reads one report file: `name` (UTF-8, NUL-terminated) is how the views
// name it, `bytes` its `size` bytes. Files keep the order they were added
// in, and their runs are numbered in that order. Returns the records found.
int addReport(const char* name, const char* bytes, size_t size);

// The views of every run read, followed by the reference records when
// `references` is not 0, as kolvex-report --references gives them, and with
// the runs of one title and timing taken together when `group` is not 0, as
// --group gives it: its JSON, its table (at most `width` columns where the
// runs allow, or with every column side by side when `wide` is not 0, as
// --wide gives it) and its chart (logarithmic axes when `log` is not 0).
// Each is what kolvex-report writes for the same files, byte for byte.
const char* reportJson(int references, int group);
const char* reportTable(int references, size_t width, int wide, int group);
const char* reportSvg(int references, int log, int group);

// The damage found, one line per place, as kolvex-report words it on
// standard error without its own name: "FILE: record 2, row 15 (offset
// 3440): ...". Empty when every file was read whole.
const char* reportDamage(int references);

}
