// Checks a KOLVEX.RPT written by KOLVEX.EXE in DOSBox against the record the
// same key file gives on the virtual PC.
//
//   dos_report_compare DOS_REPORT KEY_FILE [dosbox|dosbox-x]
//
// The DOS report must hold exactly one record: the title record, 25 rows of
// 80 characters each closed by CR LF, and one more CR LF. Its bytes must
// equal the virtual PC's record except inside the fields that depend on the
// machine and the moment: the rate figures, the instruction rate, the start
// and stop times, the date and the survey's values. Those fields must still
// hold what such a field can hold (digits and their separators), and the
// survey's values must be the ones the emulator's default machine shows
// (DOSBox 0.74-3 unless told).
// Exit status 0 when all holds; every difference is printed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/virtual/programs.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/support/files.h"

namespace {


constexpr int Rows = 25;
constexpr int Columns = 80;
constexpr size_t RowBytes = Columns + 2;
constexpr size_t RecordTail = Rows * RowBytes + 2;  // 2052

using testsupport::readBytes;

// A field that may differ between the two runs, and what it may hold.
struct Field {
    int row;
    int first;  // columns, inclusive
    int last;
    const char* allowed;  // nullptr: anything
    const char* what;
};

constexpr const char* Figure = "0123456789, ";
constexpr const char* Clock = "0123456789: apm";

// The panel's variable fields, by row and column.
constexpr Field Fields[] = {
    {3, 27, 28, nullptr, "model field"},
    {3, 32, 36, nullptr, "memory field"},
    {3, 43, 54, nullptr, "equipment field"},
    {5, 46, 54, Figure, "rate"},  {6, 46, 54, Figure, "rate"},  {7, 46, 54, Figure, "rate"},
    {9, 46, 54, Figure, "rate"},  {10, 46, 54, Figure, "rate"}, {11, 46, 54, Figure, "rate"},
    {13, 46, 54, Figure, "rate"}, {14, 46, 54, Figure, "rate"}, {15, 46, 54, Figure, "rate"},
    {16, 46, 54, Figure, "rate"}, {17, 46, 54, Figure, "rate"}, {18, 46, 54, Figure, "rate"},
    {20, 46, 54, Figure, "rate"},
    {21, 9, 19, Clock, "start time"},
    {21, 30, 38, "0123456789. ", "instruction rate"},
    {21, 65, 75, Clock, "stop time"},
    {24, 20, 24, nullptr, "DOS version"},
    {24, 59, 77, nullptr, "date"},
};

const Field* fieldAt(int row, int col) {
    for (const Field& f : Fields) {
        if (f.row == row && col >= f.first && col <= f.last) return &f;
    }
    return nullptr;
}

// What a default DOSBox 0.74-3 machine under "ver set 6 22" shows in the
// survey's fields: model byte FCh, equipment word D426h, CMOS 14h = 26h and
// 30h/31h = 3C00h (15360 kB of extended memory, shown with 896 added).
struct Expected {
    int row;
    int col;
    const char* text;
};
constexpr Expected DosboxSurvey[] = {
    {3, 23, "CPU AT   16256 kB"},
    {3, 43, "G P3 S2 U ab"},
    {24, 16, "DOS v6.22"},
};
// DOSBox-X (the WebAssembly build): equipment word 0467h, CMOS 14h = 47h,
// the same memory.
constexpr Expected DosboxXSurvey[] = {
    {3, 23, "CPU AT   16256 kB"},
    {3, 43, "g P0 S2 U AB"},
    {24, 16, "DOS v6.22"},
};

struct Report {
    std::string title;  // the title record, CR LF CR LF included
    std::string rows[Rows];
};

bool splitRecord(const std::string& bytes, const char* name, Report& out) {
    const size_t end = bytes.find("\r\n\r\n");
    if (end == std::string::npos) {
        std::printf("%s: no title record\n", name);
        return false;
    }
    const size_t t = end + 4;
    if (bytes.size() != t + RecordTail) {
        std::printf("%s: %zu bytes, a record of t + 2052 = %zu expected\n", name, bytes.size(),
                    t + RecordTail);
        return false;
    }
    out.title = bytes.substr(0, t);
    bool ok = true;
    for (int r = 0; r < Rows; ++r) {
        const size_t at = t + RowBytes * r;
        out.rows[r] = bytes.substr(at, Columns);
        if (bytes.compare(at + Columns, 2, "\r\n") != 0) {
            std::printf("%s: row %d does not end in CR LF\n", name, r);
            ok = false;
        }
    }
    if (bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) {
        std::printf("%s: no closing CR LF\n", name);
        ok = false;
    }
    return ok;
}

std::vector<uint8_t> keysFrom(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The virtual PC set up as the DOSBox machine the test runs on.
std::string virtualReport(const std::vector<uint8_t>& keys) {
    const testsupport::ScratchDir drive("kolvex_dos_twin");
    vpc::Config config;
    config.drives['C'] = drive.path();
    config.currentDrive = 2;
    config.dosMajor = 6;
    config.dosMinor = 22;
    config.keys.assign(keys.begin(), keys.end());
    vpc::VirtualPc pc(config);
    const vpc::KolvexRun run = vpc::runKolvex(pc, "");
    std::string report = readBytes(drive / "KOLVEX.RPT");
    if (run.result.level != 0) {
        std::printf("virtual PC: the run ended with level %u\n", run.result.level);
        return {};
    }
    return report;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view machine = argc == 4 ? argv[3] : "dosbox";
    if ((argc != 3 && argc != 4) || (machine != "dosbox" && machine != "dosbox-x")) {
        std::fprintf(stderr, "usage: %s DOS_REPORT KEY_FILE [dosbox|dosbox-x]\n", argv[0]);
        return 2;
    }
    const auto& survey = machine == "dosbox" ? DosboxSurvey : DosboxXSurvey;
    Report dos, twin;
    if (!splitRecord(readBytes(argv[1]), "DOS report", dos)) return 1;
    if (!splitRecord(virtualReport(keysFrom(readBytes(argv[2]))), "virtual PC report", twin)) return 1;

    int faults = 0;
    if (dos.title != twin.title) {
        std::printf("title records differ:\n  DOS:     %s\n  virtual: %s\n", dos.title.c_str(),
                    twin.title.c_str());
        ++faults;
    }
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Columns; ++c) {
            const char a = dos.rows[r][c];
            const char b = twin.rows[r][c];
            const Field* f = fieldAt(r, c);
            if (f == nullptr) {
                if (a != b) {
                    std::printf("row %d column %d: DOS %02Xh, virtual %02Xh\n", r, c,
                                static_cast<uint8_t>(a), static_cast<uint8_t>(b));
                    ++faults;
                }
            } else if (f->allowed != nullptr &&
                       (std::string_view(f->allowed).find(a) == std::string_view::npos)) {
                std::printf("row %d column %d: %02Xh cannot stand in the %s\n", r, c,
                            static_cast<uint8_t>(a), f->what);
                ++faults;
            }
        }
    }
    for (const Expected& e : survey) {
        if (dos.rows[e.row].compare(e.col, std::string_view(e.text).size(), e.text) != 0) {
            std::printf("row %d column %d: \"%s\" expected, the DOS report has \"%s\"\n", e.row,
                        e.col, e.text,
                        dos.rows[e.row].substr(e.col, std::string_view(e.text).size()).c_str());
            ++faults;
        }
    }
    if (faults == 0) {
        std::printf("the DOS report matches the virtual PC's apart from figures, times, date "
                    "and survey values\n");
    }
    return faults == 0 ? 0 : 1;
}
