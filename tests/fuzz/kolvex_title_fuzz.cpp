// Kolvex from start-up through title entry to the panel, on a virtual PC
// whose data area, screen, command tail and key stream come from the fuzzer;
// then, when the input asks for it, the closing panel, the report appended to
// an existing Kolvex.Rpt under a fault plan, and the exit path. The measured
// phases take no outside input and are left out to keep an execution short.
//
// What must hold: no sanitizer report, no memory access outside the virtual
// PC; an exit level the program documents; the cursor on the screen at every
// key; a TitleRecord of TitleEnd + 5 <= 132 bytes taken from the title row;
// the report's old bytes unchanged and exactly one record added after them;
// no file touched but the report; the screen found at start given back.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>

#include "bench/kolvex.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::check;
using fuzz::fs::path;

using Scratch = fuzz::DriveScratch;
Scratch* scratch = nullptr;

constexpr uint8_t InputEndLevel = 0xFF;

// Keys from the fuzzer; before each key the editor's invariants are checked.
struct FuzzKeys : vpc::Devices {
    std::deque<uint8_t> keys;
    vpc::VirtualPc* pc = nullptr;
    const bench::Kolvex* k = nullptr;
    bool editing = false;
    int screenRows = 25;

    int readKey() override {
        if (keys.empty()) return -1;
        int key = keys.front();
        keys.pop_front();
        return key;
    }
    void keyWait() override {
        pc::CellPos at = pc->cursor();
        check(at.col < 80, "cursor beyond column 79 at a key", std::to_string(at.col));
        int rows = std::max(screenRows, 25 + k->ExtraLines);
        check(at.row < rows, "cursor below the screen at a key",
              std::to_string(at.row) + " of " + std::to_string(rows));
        if (editing) {
            check(k->TitleEnd <= bench::TitleEndMax, "TitleEnd past 127", std::to_string(k->TitleEnd));
            check(k->TitleEnd >= k->TitleStart.col, "TitleEnd before the start column");
        }
    }
};

enum class Stage : uint8_t { Panel, Report };

// The memory a run may write: the BIOS data area, the PSP and the colour
// text memory. The rest lies between them.
struct Range {
    uint32_t begin, end;
};
// The environment block below the PSP is the loader's, as the PSP is.
constexpr uint32_t EnvironmentAt = vpc::EnvironmentSeg * 16;
static_assert(EnvironmentAt + vpc::EnvironmentBytes == 0xFF00, "the environment block ends at the PSP");
constexpr uint32_t BiosDataAt = vpc::linear(pc::BiosDataSeg, 0);
constexpr uint32_t TextAt = vpc::linear(pc::ColourTextSeg, 0);
constexpr Range Untouchable[] = {
    {0, BiosDataAt}, {BiosDataAt + 0x100, EnvironmentAt}, {0x10000, TextAt}, {TextAt + 0x8000, vpc::MemorySize}};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = new Scratch("kolvex");
    fuzz::fs::create_directory(scratch->c);
    fuzz::fs::create_directory(scratch->d);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    Scratch& s = *scratch;
    fuzz::emptyDirectory(s.c);
    fuzz::emptyDirectory(s.d);

    // The machine.
    vpc::Config config;
    config.drives = {{'C', s.c}, {'D', s.d}};
    config.currentDrive = in.PickValueInArray<uint8_t>({2, 2, 2, 3, 0});
    config.dosMajor = in.PickValueInArray<uint8_t>({6, 6, 6, 7, 5, 3, 0, 255});
    config.dosMinor = in.ConsumeIntegral<uint8_t>();
    config.modelByte = in.PickValueInArray<uint8_t>({0xFC, 0xFC, 0xF8, 0xFA, 0xFE, 0xFF, 0x00});
    config.equipment = in.ConsumeIntegral<uint16_t>();
    config.cmos[pc::CmosEquipment] = in.ConsumeIntegral<uint8_t>();
    config.cmos[pc::CmosExtendedLow] = in.ConsumeIntegral<uint8_t>();
    config.cmos[pc::CmosExtendedHigh] = in.ConsumeIntegral<uint8_t>();
    config.rows = in.PickValueInArray<uint8_t>({25, 25, 43, 50});
    // The regen size usually matches the rows; any word can stand there.
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: config.regenSize = config.rows == 25 ? 0x1000 : config.rows == 43 ? 0x1AE0 : 0x1F40; break;
        case 1: config.regenSize = in.PickValueInArray<uint16_t>({0x0FA0, 0x1AE0, 0x1F40, 0x1F3F, 0x8000, 0xFFFF, 0}); break;
        default: config.regenSize = in.ConsumeIntegral<uint16_t>(); break;
    }
    config.videoMode = in.PickValueInArray<uint8_t>({3, 3, 3, 7, 1, 0x13, 0x83});
    config.activePage = in.ConsumeIntegralInRange<uint8_t>(0, 8);
    config.keyboardFlags = in.ConsumeBool() ? 0 : in.ConsumeIntegral<uint16_t>();
    config.cursor.row = in.ConsumeIntegralInRange<uint8_t>(0, static_cast<uint8_t>(config.rows - 1));
    config.cursor.col = in.ConsumeIntegralInRange<uint8_t>(0, 79);
    config.inputEndLevel = InputEndLevel;
    config.ticks.advancePerRead = in.ConsumeIntegralInRange<uint32_t>(0, 3);
    const Stage stage = in.ConsumeBool() ? Stage::Report : Stage::Panel;

    // The report: an existing one with old bytes, maybe read-only, on a
    // drive that may fill, with a DOS call that may fail.
    const char drive = static_cast<char>('A' + config.currentDrive);
    std::optional<path> reportDir;
    if (drive == 'C') reportDir = s.c;
    if (drive == 'D') reportDir = s.d;
    const bool reportExists = reportDir && in.ConsumeBool();
    std::string oldReport;
    if (reportExists) {
        oldReport = std::string(in.ConsumeIntegralInRange<size_t>(0, 300), '\0');
        for (size_t i = 0; i < oldReport.size(); ++i) oldReport[i] = static_cast<char>(i * 7 + 3);
        // Names as another program may have spelt them; DOS finds either.
        path file = *reportDir / (in.ConsumeBool() ? "KOLVEX.RPT" : "Kolvex.Rpt");
        fuzz::writeFile(file, oldReport);
        if (in.ConsumeIntegralInRange<int>(0, 7) == 0) chmod(file.c_str(), 0444);
    }
    if (in.ConsumeIntegralInRange<int>(0, 3) == 0)
        config.faults.driveRoom[drive] = in.ConsumeIntegralInRange<uint64_t>(0, 2400);
    if (in.ConsumeIntegralInRange<int>(0, 3) == 0) {
        // An open that fails is followed by a create, which cuts an existing
        // file: the open is failed only when there is no report yet.
        uint8_t function = in.PickValueInArray<uint8_t>({0x3C, 0x3D, 0x40, 0x40, 0x42, 0x3E});
        if (!(function == 0x3D && reportExists)) {
            unsigned occurrence = in.ConsumeIntegralInRange<unsigned>(0, 2030);
            uint16_t code = in.PickValueInArray<uint16_t>({2, 3, 4, 5, 6, 15});
            config.faults.calls.push_back({function, occurrence, code});
        }
    }

    std::string tail = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 130));
    FuzzKeys keys;
    for (uint8_t b : in.ConsumeRemainingBytes<uint8_t>()) keys.keys.push_back(b);
    keys.screenRows = config.rows;
    config.devices = &keys;

    vpc::VirtualPc machine(config);
    // A screen with something on it, in colours the program does not use.
    uint8_t* text = machine.memory() + TextAt;
    for (int cell = 0; cell < 50 * 80; ++cell) {
        text[2 * cell] = static_cast<uint8_t>('A' + cell % 26);
        text[2 * cell + 1] = static_cast<uint8_t>(0x40 + cell / 80 % 8);
    }
    static std::vector<uint8_t> before(vpc::MemorySize);  // kept: a fresh megabyte each run is slow
    std::memcpy(before.data(), machine.memory(), vpc::MemorySize);

    auto mem = std::make_unique<bench::KolvexMemory>();
    auto k = std::make_unique<bench::Kolvex>(*mem);
    keys.pc = &machine;
    keys.k = k.get();

    bool edited = false, reporting = false, reported = false;
    std::string titleRows;  // the title row and the next as Enter left them
    vpc::RunResult result = vpc::run(machine, tail, [&] {
        bench::Kolvex& kv = *k;
        kv.rt.exitPath = [](lib::Runtime& rt, uint8_t level) { bench::terminate(*static_cast<bench::Kolvex*>(rt.program), level); };
        kv.rt.program = &kv;
        bench::surveySystem(kv);
        keys.editing = true;
        bench::editTitle(kv);
        keys.editing = false;
        edited = true;
        for (int r = 0; r < 2 && kv.TitleStart.row + r < 50; ++r) titleRows += machine.rowText(kv.TitleStart.row + r);
        bench::drawPanel(kv);
        if (stage == Stage::Report) {
            bench::finishPanel(kv);
            reporting = true;
            bench::appendReport(kv);
            reported = true;
        }
        // A record that could not be written leaves its level for the end.
        bench::terminate(kv, kv.reportLevel);
    });

    // How the run ended.
    const uint8_t level = result.level;
    if (result.inputEnded || result.ctrlC) {
        check(level == InputEndLevel, "input end with another level", std::to_string(level));
    } else {
        check(machine.records.exitLevel.has_value() && *machine.records.exitLevel == level, "run returned without DOS's exit");
        bool documented = level == 0 || fuzz::dosErrorCode(level) || level == 95 || level == 99 || level == 103 ||
                          level == 109;
        check(documented, "undocumented exit level", std::to_string(level));
        check((level == 99) == (config.dosMajor < 6), "level 99 without an old DOS, or an old DOS run on");
        if (level == 0) check(edited && (stage == Stage::Panel || reported), "level 0 before the end");
    }

    // The TitleRecord.
    check(k->titleLength <= bench::TitleRecordMax, "TitleRecord longer than 132 bytes", std::to_string(k->titleLength));
    if (edited) {
        if (k->ReportSkipped) {
            check(k->titleLength == 0, "a bypassed title built a TitleRecord");
        } else {
            check(k->TitleEnd > k->TitleStart.col && k->TitleEnd <= bench::TitleEndMax, "accepted title out of range",
                  std::to_string(k->TitleEnd));
            check(k->titleLength == k->TitleEnd + 5, "TitleRecord length is not TitleEnd + 5");
            const uint8_t* r = k->TitleRecord;
            check(std::memcmp(r + k->TitleEnd + 1, "\r\n\r\n", 4) == 0, "TitleRecord does not end in CR LF CR LF");
            check(titleRows.size() >= size_t(k->TitleEnd) + 1 &&
                      std::memcmp(r, titleRows.data(), k->TitleEnd + 1) == 0,
                  "TitleRecord is not the title row's text");
        }
    }

    // Nothing outside the BIOS data area, the PSP and text memory changed.
    const uint8_t* after = machine.memory();
    for (const Range& r : Untouchable) {
        if (std::memcmp(after + r.begin, before.data() + r.begin, r.end - r.begin) == 0) continue;
        uint32_t a = r.begin;
        while (after[a] == before[a]) ++a;
        fuzz::fail("memory written outside the program's reach", fuzz::hex(a));
    }

    // The screen found in mode 3 is back after the exit path, apart from the
    // termination line when no scroll moved it.
    const bool throughTerminate = !result.inputEnded && !result.ctrlC;
    if (throughTerminate && k->ScreenSaved && k->SavedCursor.row + 2 < config.rows) {
        const int lineRow = k->SavedCursor.row + 1;
        for (uint32_t i = 0; i < bench::ScreenSaveSize; ++i) {
            int row = int(i / 160), col = int(i % 160) / 2;
            if (row == lineRow && col < 28) continue;
            if (after[TextAt + i] != before[TextAt + i]) fuzz::fail("screen not given back", fuzz::hex(i));
        }
        std::string line = machine.rowText(lineRow).substr(0, 25);
        check(line == "Kolvex termination Level ", "termination line missing", line);
    }

    // Files: the report may grow by one record; nothing else changes.
    std::string reportBytes;
    bool reportNow = false;
    std::set<std::string> others = fuzz::entriesOf(s.base);
    for (const char* dir : {"c", "d", "SENTINEL.TXT"}) others.erase(dir);
    if (reportDir) {
        for (const char* name : {"KOLVEX.RPT", "Kolvex.Rpt"}) {
            if (others.erase(std::string(drive == 'C' ? "c/" : "d/") + name)) {
                check(!reportNow, "two report files");
                reportNow = true;
                reportBytes = fuzz::readFile(*reportDir / name);
            }
        }
    }
    if (!others.empty()) fuzz::fail("a file other than the report appeared", *others.begin());
    if (reportExists) {
        check(reportNow, "existing report removed");
        check(reportBytes.size() >= oldReport.size() && reportBytes.compare(0, oldReport.size(), oldReport) == 0,
              "existing report's old bytes changed");
    }
    if (!reporting || k->ReportSkipped) {
        check(reportNow == reportExists && reportBytes.size() == oldReport.size(), "report touched without a record");
    }
    if (reported && level == 0 && !k->ReportSkipped) {
        check(reportBytes.size() == oldReport.size() + k->titleLength + 2052, "report record of the wrong length",
              std::to_string(reportBytes.size() - oldReport.size()));
        check(std::memcmp(reportBytes.data() + oldReport.size(), k->TitleRecord, k->titleLength) == 0,
              "report record does not start with the TitleRecord");
    }
    check(fuzz::fs::is_directory(s.c) && fuzz::fs::is_directory(s.d), "a drive root went");
    check(fuzz::readFile(s.sentinel) == s.sentinelBytes, "file outside the drive roots changed");
    return 0;
}
