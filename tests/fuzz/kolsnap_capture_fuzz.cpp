// Kolsnap on a virtual PC whose command tail, video state (mode, columns,
// page size, active page), DOS version, date and time and drive faults come
// from the fuzzer, with capture files already on the drives.
//
// What must hold: no sanitizer report; an exit level the program documents,
// 98 exactly when the page cannot hold 25 rows, 99 exactly for a DOS below 3;
// the name taken as the first word of the tail in capitals; on level 0 one
// file grown by exactly the record, whose rows are the cells at the start of
// the active page; every existing file's old bytes unchanged; no other file
// touched, none outside the drive roots; no byte of the machine's memory
// changed (Kolsnap shows nothing).
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <memory>

#include "platform/virtual/programs.h"
#include "snap/kolsnap.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::check;
using fuzz::fs::path;

using Scratch = fuzz::DriveScratch;
Scratch* scratch = nullptr;

// Every file below the drive roots with its bytes, by its path under base.
std::map<std::string, std::string> filesOf(const Scratch& s) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const path& root : {s.c, s.d})
        for (const fuzz::fs::directory_entry& e : fuzz::fs::recursive_directory_iterator(root, ec))
            if (e.is_regular_file()) files[fuzz::fs::relative(e.path(), s.base).string()] = fuzz::readFile(e.path());
    return files;
}

uint8_t patternAt(uint32_t linear) { return static_cast<uint8_t>(linear * 31 + (linear >> 8) + 7); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = new Scratch("kolsnap");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    Scratch& s = *scratch;
    std::error_code ec;
    fuzz::fs::create_directory(s.c, ec);
    fuzz::fs::create_directory(s.d, ec);
    fuzz::emptyDirectory(s.c);
    fuzz::emptyDirectory(s.d);

    vpc::Config config;
    config.drives = {{'C', s.c}, {'D', s.d}};
    config.currentDrive = in.PickValueInArray<uint8_t>({2, 2, 2, 3, 0});
    config.dosMajor = in.PickValueInArray<uint8_t>({6, 6, 3, 5, 2, 0, 255});
    config.dosMinor = in.ConsumeIntegral<uint8_t>();
    if (in.ConsumeBool()) {
        config.date = {in.ConsumeIntegral<uint16_t>(), in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegral<uint8_t>(),
                       in.ConsumeIntegral<uint8_t>()};
        config.time = {in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegral<uint8_t>(),
                       in.ConsumeIntegral<uint8_t>()};
    }
    // The video state: usual values and their edges, or any bytes at all.
    config.videoMode = in.ConsumeBool() ? in.PickValueInArray<uint8_t>({3, 7, 0x56, 0x57, 2, 0x13})
                                        : in.ConsumeIntegral<uint8_t>();
    config.columns = in.ConsumeBool() ? in.PickValueInArray<uint16_t>({80, 80, 40, 132, 0, 255, 256, 0x1050})
                                      : in.ConsumeIntegral<uint16_t>();
    const uint8_t c = static_cast<uint8_t>(config.columns);
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: config.regenSize = in.PickValueInArray<uint16_t>({0x1000, 0x0800, 0x2000, 0x4000}); break;
        case 1: config.regenSize = static_cast<uint16_t>(c * 25 + in.ConsumeIntegralInRange<int>(-2, 2)); break;
        case 2: config.regenSize = in.PickValueInArray<uint16_t>({0x7FFF, 0x8000, 0xFFFF, 0}); break;
        default: config.regenSize = in.ConsumeIntegral<uint16_t>(); break;
    }
    config.activePage = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint8_t>(0, 8) : in.ConsumeIntegral<uint8_t>();

    // Capture files already there, one of them maybe read-only.
    const char* const existing[] = {"c/KOLSNAP.TXT", "c/OUT.TXT", "c/SUB/CAP.TXT", "d/Kolsnap.Txt"};
    fuzz::fs::create_directory(s.c / "SUB");
    for (const char* name : existing) {
        if (!in.ConsumeBool()) continue;
        std::string old(in.ConsumeIntegralInRange<size_t>(0, 200), '\0');
        for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>(i * 13 + name[2]);
        fuzz::writeFile(s.base / name, old);
        if (in.ConsumeIntegralInRange<int>(0, 7) == 0) chmod((s.base / name).c_str(), 0444);
    }
    const char drive = static_cast<char>('A' + config.currentDrive);
    if (in.ConsumeIntegralInRange<int>(0, 3) == 0)
        config.faults.driveRoom[in.ConsumeBool() ? drive : 'C'] = in.ConsumeIntegralInRange<uint64_t>(0, 1000);
    if (in.ConsumeIntegralInRange<int>(0, 3) == 0) {
        // Not the open: after a failed open the create cuts an existing file.
        uint8_t function = in.PickValueInArray<uint8_t>({0x3C, 0x40, 0x42, 0x3E, 0x4A});
        config.faults.calls.push_back({function, 0, in.PickValueInArray<uint16_t>({2, 3, 4, 5, 6, 8, 15})});
    }
    const std::string tail = in.ConsumeRemainingBytesAsString();

    vpc::VirtualPc machine(config);
    uint8_t* memory = machine.memory();
    for (uint32_t a = vpc::linear(pc::MonoTextSeg, 0); a < vpc::linear(pc::ColourTextSeg, 0) + 0x10000; ++a) memory[a] = patternAt(a);
    static std::vector<uint8_t> before(vpc::MemorySize);
    std::memcpy(before.data(), memory, vpc::MemorySize);
    const std::map<std::string, std::string> filesBefore = filesOf(s);

    vpc::KolsnapRun run = vpc::runKolsnap(machine, tail);
    const snap::Kolsnap& k = *run.state;
    const uint8_t level = run.result.level;

    check(!run.result.inputEnded && !run.result.ctrlC, "Kolsnap read a key");
    check(machine.records.exitLevel.has_value() && *machine.records.exitLevel == level, "run returned without DOS's exit");
    const bool documented = level == 0 || fuzz::dosErrorCode(level) || level == 95 || level == 98 || level == 99 ||
                            level == 103;
    const bool faulted = !config.faults.calls.empty() && level == config.faults.calls[0].code;
    check(documented || faulted, "undocumented exit level", std::to_string(level));
    const bool resizeFault = !config.faults.calls.empty() && config.faults.calls[0].function == 0x4A;
    if (!resizeFault) check((level == 99) == (config.dosMajor < 3), "level 99 without an old DOS, or the reverse");

    // The name: the first word after the separating blank, in capitals.
    const std::string given = tail.substr(0, 126);
    std::string name;
    if (given.empty()) {
        name = "KOLSNAP.TXT";
    } else {
        for (size_t i = 1; i < given.size() && given[i] != ' '; ++i)
            name += (given[i] >= 'a' && given[i] <= 'z') ? static_cast<char>(given[i] - 32) : given[i];
    }
    const bool nameTaken = !resizeFault && config.dosMajor >= 3;
    if (nameTaken && name.size() <= 63) {
        check(std::string(k.OutputName, k.outputLength) == name && k.OutputName[k.outputLength] == 0,
              "OutputName is not the first word of the tail");
    }
    if (nameTaken && name.size() > 63) check(level == snap::NameTooLongLevel, "a name too long was taken");

    // 98 exactly when the page is too small, once the file is open.
    const bool pageTooSmall = static_cast<int16_t>(config.regenSize) < static_cast<int16_t>(c * 25);
    if (level == 0) check(!pageTooSmall, "a page too small for 25 rows was captured");
    if (level == 98) check(pageTooSmall, "98 for a page that holds 25 rows");

    // Memory: Kolsnap writes nothing but its PSP's command tail (the
    // environment block below the PSP is the loader's, as the PSP is).
    const uint8_t* after = machine.memory();
    for (uint32_t a : {0u, 0x10000u}) {
        uint32_t end = a == 0 ? vpc::EnvironmentSeg * 16u : vpc::MemorySize;
        if (std::memcmp(after + a, before.data() + a, end - a) == 0) continue;
        while (after[a] == before[a]) ++a;
        fuzz::fail("Kolsnap changed the machine's memory", fuzz::hex(a));
    }

    // Files.
    const std::map<std::string, std::string> filesAfter = filesOf(s);
    std::string grown;
    for (const auto& [file, bytes] : filesAfter) {
        auto old = filesBefore.find(file);
        const std::string oldBytes = old == filesBefore.end() ? std::string() : old->second;
        if (old != filesBefore.end() && bytes == oldBytes) continue;
        check(grown.empty(), "two files changed", grown + " and " + file);
        grown = file;
        check(bytes.size() >= oldBytes.size() && bytes.compare(0, oldBytes.size(), oldBytes) == 0,
              "an existing file's old bytes changed", file);
    }
    for (const auto& [file, bytes] : filesBefore)
        check(filesAfter.count(file), "an existing file went", file);
    if (level == 0) {
        check(!grown.empty(), "level 0 without a capture");
        auto old = filesBefore.find(grown);
        const size_t oldSize = old == filesBefore.end() ? 0 : old->second.size();
        const std::string record = filesAfter.at(grown).substr(oldSize);
        const size_t n = k.outputLength;
        check(record.size() == snap::recordLength(static_cast<uint16_t>(n), c), "record of the wrong length",
              std::to_string(record.size()));
        std::string head = std::string("\x0C\r\n\n\x10 Output to ") + std::string(k.OutputName, n) + "   on " +
                           std::string(k.rt.DateText, 15) + "   at " + std::string(k.rt.ClockText, 11) + "\r\n\r\n";
        check(record.compare(0, head.size(), head) == 0, "capture header wrong");
        const uint8_t mode = config.videoMode;
        const uint32_t seg = (mode == 7 || mode == 0x56 || mode == 0x57) ? pc::MonoTextSeg : pc::ColourTextSeg;
        const uint8_t page = config.activePage;
        const uint16_t start = (page >= 1 && page <= 7) ? static_cast<uint16_t>(page * config.regenSize) : 0;
        size_t at = head.size();
        for (int row = 0; row < 10; ++row) {
            for (int col = 0; col < c; ++col, ++at) {
                uint16_t off = static_cast<uint16_t>(start + 2 * (row * c + col));
                if (static_cast<uint8_t>(record[at]) != patternAt(seg * 16 + off))
                    fuzz::fail("captured cell is not the screen's", std::to_string(row) + "," + std::to_string(col));
            }
            check(record.compare(at, 2, "\r\n") == 0, "row without CR LF");
            at += 2;
        }
    }
    if (resizeFault || level == 99 || (nameTaken && name.size() > 63))
        check(grown.empty(), "a failure before the open touched a file");

    // c, d, SENTINEL.TXT and c/SUB besides the files.
    check(fuzz::entriesOf(s.base).size() == filesAfter.size() + 4, "an entry other than a file appeared");
    check(fuzz::readFile(s.sentinel) == s.sentinelBytes, "file outside the drive roots changed");
    std::set<std::string> top;
    for (const fuzz::fs::directory_entry& e : fuzz::fs::directory_iterator(s.base)) top.insert(e.path().filename());
    check(top == std::set<std::string>{"c", "d", "SENTINEL.TXT"}, "an entry appeared outside the drive roots");
    return 0;
}
