// Checks a KOLVEX.RPT written by KOLVEX.EXE in DOSBox, DOSBox-X or FreeDOS
// on QEMU against the record the same key file gives on the virtual PC.
//
//   dos_report_compare DOS_REPORT KEY_FILE [dosbox|dosbox-x]
//   dos_report_compare [--boot-floppy] DOS_REPORT KEY_FILE freedos|msdos4 CLOCK [SCREEN]
//
// The DOS report must hold exactly one record: the title record, 25 rows of
// 80 characters each closed by CR LF, and one more CR LF. Its bytes must
// equal the virtual PC's record except inside the fields that depend on the
// moment: the rate figures, the instruction rate, the start and stop times.
// Those fields must still hold what such a field can hold (digits and their
// separators). In an emulator the date and the survey's values may differ
// too, and the survey's values must be the ones the emulator's default
// machine shows (DOSBox 0.74-3 unless told). For a real DOS the virtual PC
// is configured as that QEMU machine (platform/virtual/real_dos.h: the DOS
// version it tells Kolvex, SeaBIOS's equipment word, CMOS and model byte, 16
// MB, the clock started at CLOCK, "2024-02-29T13:05:09" as QEMU's -rtc base
// takes it), so those fields must be the same byte for byte; SCREEN, the runner's picture of the text screen after the run
// (4000 bytes of cells, then the cursor's row and column), must be the
// virtual PC's screen after the same run from a blank screen, every
// character, attribute and the cursor. With --boot-floppy the twin runs as
// a benchmark boot floppy runs Kolvex: A: the current drive, where the
// report goes, and "KOLVEX C" testing C:.
// Exit status 0 when all holds; every difference is printed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/virtual/programs.h"
#include "platform/virtual/real_dos.h"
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
    bool survey = false;  // the machine's own: compared where the twin is that machine
};

constexpr const char* Figure = "0123456789, ";
constexpr const char* Clock = "0123456789: apm";

// The panel's variable fields, by row and column.
constexpr Field Fields[] = {
    {3, 27, 28, nullptr, "model field", true},
    {3, 32, 36, nullptr, "memory field", true},
    {3, 43, 54, nullptr, "equipment field", true},
    {5, 46, 54, Figure, "rate"},  {6, 46, 54, Figure, "rate"},  {7, 46, 54, Figure, "rate"},
    {9, 46, 54, Figure, "rate"},  {10, 46, 54, Figure, "rate"}, {11, 46, 54, Figure, "rate"},
    {13, 46, 54, Figure, "rate"}, {14, 46, 54, Figure, "rate"}, {15, 46, 54, Figure, "rate"},
    {16, 46, 54, Figure, "rate"}, {17, 46, 54, Figure, "rate"}, {18, 46, 54, Figure, "rate"},
    {20, 46, 54, Figure, "rate"},
    {21, 9, 19, Clock, "start time"},
    {21, 30, 38, "0123456789. ", "instruction rate"},
    {21, 65, 75, Clock, "stop time"},
    {24, 20, 24, nullptr, "DOS version", true},
    {24, 59, 77, nullptr, "date", true},
};

const Field* fieldAt(int row, int col, bool surveyCompared) {
    for (const Field& f : Fields) {
        if (f.survey && surveyCompared) continue;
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

// The DOSBox machines: the virtual PC's default Config under "ver set 6 22".
vpc::Config emulatorMachine() {
    vpc::Config config;
    config.dosMajor = 6;
    config.dosMinor = 22;
    return config;
}

constexpr size_t ScreenBytes = Rows * Columns * 2;

struct Twin {
    std::string report;
    std::string screen;  // the runner's layout: cells, then cursor row and column
};

// The virtual PC set up as the machine the test runs on.
Twin virtualRun(vpc::Config config, const std::vector<uint8_t>& keys, bool bootFloppy) {
    const testsupport::ScratchDir drive("kolvex_dos_twin");
    const testsupport::ScratchDir floppy("kolvex_dos_twin_a");
    config.drives['C'] = drive.path();
    config.currentDrive = 2;
    if (bootFloppy) {
        config.drives['A'] = floppy.path();
        config.currentDrive = 0;
    }
    config.keys.assign(keys.begin(), keys.end());
    config.keysFromFile = true;  // as the DOS run reads them: KOLVEX.EXE < KEYS
    vpc::VirtualPc pc(config);
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Columns; ++c) pc.setCell(r, c, ' ', 0x07);
    }
    const vpc::KolvexRun run = vpc::runKolvex(pc, bootFloppy ? " C" : "");
    Twin twin{readBytes((bootFloppy ? floppy : drive) / "KOLVEX.RPT"), {}};
    if (run.result.level != 0) {
        std::printf("virtual PC: the run ended with level %u\n", run.result.level);
        return {};
    }
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Columns; ++c) {
            twin.screen += static_cast<char>(pc.charAt(r, c));
            twin.screen += static_cast<char>(pc.attrAt(r, c));
        }
    }
    twin.screen += static_cast<char>(pc.cursor().row);
    twin.screen += static_cast<char>(pc.cursor().col);
    return twin;
}

// Every cell and the cursor of the DOS machine's screen after the run.
int compareScreens(const std::string& dos, const std::string& twin) {
    if (dos.size() != ScreenBytes + 2) {
        std::printf("the screen file has %zu bytes, %zu expected\n", dos.size(), ScreenBytes + 2);
        return 1;
    }
    int faults = 0;
    for (size_t i = 0; i < ScreenBytes; ++i) {
        if (dos[i] != twin[i]) {
            const size_t cell = i / 2;
            std::printf("screen row %zu column %zu %s: DOS %02Xh, virtual %02Xh\n", cell / Columns,
                        cell % Columns, i % 2 == 0 ? "character" : "attribute",
                        static_cast<uint8_t>(dos[i]), static_cast<uint8_t>(twin[i]));
            ++faults;
        }
    }
    if (dos.compare(ScreenBytes, 2, twin, ScreenBytes, 2) != 0) {
        std::printf("cursor: DOS row %u column %u, virtual row %u column %u\n",
                    static_cast<uint8_t>(dos[ScreenBytes]), static_cast<uint8_t>(dos[ScreenBytes + 1]),
                    static_cast<uint8_t>(twin[ScreenBytes]), static_cast<uint8_t>(twin[ScreenBytes + 1]));
        ++faults;
    }
    return faults;
}

}  // namespace

int main(int argc, char** argv) {
    const bool bootFloppy = argc > 1 && std::string_view(argv[1]) == "--boot-floppy";
    if (bootFloppy) {
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    const std::string_view machine = argc >= 4 ? argv[3] : "dosbox";
    const std::optional<vpc::RealDos> realDos = vpc::realDosNamed(machine);
    const bool realMachine = realDos.has_value();  // its twin is that machine
    vpc::Config config = emulatorMachine();
    const bool usable = realMachine ? (argc == 5 || argc == 6) && vpc::configureRealDos(*realDos, argv[4], config)
                                : !bootFloppy && (argc == 3 || argc == 4) && (machine == "dosbox" || machine == "dosbox-x");
    if (!usable) {
        std::fprintf(stderr,
                     "usage: %s DOS_REPORT KEY_FILE [dosbox|dosbox-x]\n"
                     "       %s [--boot-floppy] DOS_REPORT KEY_FILE freedos|msdos4 YYYY-MM-DDTHH:MM:SS [SCREEN]\n",
                     argv[0], argv[0]);
        return 2;
    }
    Report dos, twin;
    if (!splitRecord(readBytes(argv[1]), "DOS report", dos)) return 1;
    const Twin run = virtualRun(config, keysFrom(readBytes(argv[2])), bootFloppy);
    if (!splitRecord(run.report, "virtual PC report", twin)) return 1;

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
            const Field* f = fieldAt(r, c, realMachine);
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
    // The twin of an emulator is no such machine: its survey fields are
    // checked against what the emulator shows.
    std::vector<Expected> survey;
    if (machine == "dosbox") survey.assign(std::begin(DosboxSurvey), std::end(DosboxSurvey));
    if (machine == "dosbox-x") survey.assign(std::begin(DosboxXSurvey), std::end(DosboxXSurvey));
    for (const Expected& e : survey) {
        if (dos.rows[e.row].compare(e.col, std::string_view(e.text).size(), e.text) != 0) {
            std::printf("row %d column %d: \"%s\" expected, the DOS report has \"%s\"\n", e.row,
                        e.col, e.text,
                        dos.rows[e.row].substr(e.col, std::string_view(e.text).size()).c_str());
            ++faults;
        }
    }
    if (realMachine && argc == 6) faults += compareScreens(readBytes(argv[5]), run.screen);
    if (faults == 0) {
        std::printf(realMachine ? "the DOS report matches the virtual PC's apart from figures and times%s\n"
                            : "the DOS report matches the virtual PC's apart from figures, times, date "
                              "and survey values%s\n",
                    realMachine && argc == 6 ? "; the screen after the run is the virtual PC's" : "");
    }
    return faults == 0 ? 0 : 1;
}
