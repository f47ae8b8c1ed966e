// The virtual DOS file layer with DOS paths from the fuzzer: drive letters,
// "..", ".", blanks, long names, both separators, odd bytes, through create,
// open, delete, write, read and close. The drive roots lie in a scratch
// directory beside a sentinel file, a directory outside the roots, a sibling
// whose name starts like a root's, and links from a root to all of them.
//
// What must hold: no sanitizer report; every failure one of DOS's codes; a
// file created can be opened by the same path and one deleted cannot; nothing
// outside the drive roots created, changed or removed.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>

#include <cstring>
#include <map>

#include "platform/virtual/virtual_pc.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::check;
using fuzz::fs::path;

struct Scratch {
    path base, c, d;
    // Outside the roots: what must stay as it is.
    std::map<std::string, std::string> outsideFiles;
    std::set<std::string> topEntries;
};
Scratch* scratch = nullptr;

void makeRoots(const Scratch& s) {
    fuzz::emptyDirectory(s.c);
    fuzz::emptyDirectory(s.d);
    fuzz::fs::create_directory(s.c / "SUB");
    fuzz::writeFile(s.c / "SUB" / "INNER.TXT", "inner");
    fuzz::writeFile(s.c / "FILE.TXT", "file");
    fuzz::writeFile(s.c / "lower.txt", "lower");
    fuzz::writeFile(s.c / "RO.TXT", "read-only");
    chmod((s.c / "RO.TXT").c_str(), 0444);
    fuzz::fs::create_symlink("../SENTINEL.TXT", s.c / "LINKOUT");
    fuzz::fs::create_directory_symlink("../outside", s.c / "DIROUT");
    fuzz::fs::create_directory_symlink("../cx", s.c / "CXLINK");
    fuzz::fs::create_symlink("SUB/INNER.TXT", s.c / "LINKIN");
    fuzz::writeFile(s.d / "DATA.BIN", "data");
}

void checkOutside(const Scratch& s, const std::string& after) {
    std::set<std::string> top;
    for (const fuzz::fs::directory_entry& e : fuzz::fs::directory_iterator(s.base)) top.insert(e.path().filename());
    check(top == s.topEntries, "an entry outside the drive roots appeared or went", after);
    std::set<std::string> outside;
    if (top.count("SENTINEL.TXT")) outside.insert("SENTINEL.TXT");
    for (const char* dir : {"outside", "cx"})
        for (const std::string& name : fuzz::entriesOf(s.base / dir)) outside.insert(std::string(dir) + "/" + name);
    for (const auto& [name, bytes] : s.outsideFiles) {
        check(outside.erase(name) == 1, "a file outside the drive roots went", name + " after " + after);
        check(fuzz::readFile(s.base / name) == bytes, "a file outside the drive roots changed", name + " after " + after);
        struct stat st {};
        check(stat((s.base / name).c_str(), &st) == 0 && (st.st_mode & 0777) == 0644,
              "a file outside the drive roots changed its mode", name);
    }
    if (!outside.empty()) fuzz::fail("a file appeared outside the drive roots", *outside.begin() + " after " + after);
}

bool dosCode(uint16_t ax) {
    for (uint16_t code : {1, 2, 3, 4, 5, 6, 0x0C, 0x0F})
        if (ax == code) return true;
    return false;
}

std::string printable(const std::string& p) {
    std::string out;
    for (unsigned char ch : p) {
        if (ch >= 0x20 && ch < 0x7F) {
            out += static_cast<char>(ch);
        } else {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02X", ch);
            out += buf;
        }
    }
    return "\"" + out + "\"";
}

// A path as raw bytes (a length, then that many: any byte, the separators
// included, stands as it comes), or put together from a drive, names of the
// fixtures, ".." and "." and short random names with either separator, so
// that paths through the links and out of the roots come up early.
std::string fuzzPath(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) return in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 180));
    static const char* const drives[] = {"", "", "C:", "c:", "D:", "A:", "Z:", "C:\\", "\\", "/", "@:"};
    static const char* const names[] = {"..",     ".",       "SUB",    "INNER.TXT", "FILE.TXT", "LOWER.TXT",
                                        "RO.TXT", "LINKOUT", "DIROUT", "CXLINK",    "LINKIN",   "OUT.TXT",
                                        "X.TXT",  "SENTINEL.TXT", "DATA.BIN", "cx",  "outside",  "NEW.TXT"};
    static const char* const separators[] = {"\\", "\\", "/", "\\\\", "\\ "};
    std::string p = in.PickValueInArray(drives);
    int parts = in.ConsumeIntegralInRange<int>(1, 6);
    for (int i = 0; i < parts; ++i) {
        if (i > 0) p += in.PickValueInArray(separators);
        if (in.ConsumeIntegralInRange<int>(0, 3) == 0)
            p += in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 14));
        else
            p += in.PickValueInArray(names);
    }
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) p += std::string(in.ConsumeIntegralInRange<size_t>(1, 3), ' ');
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = new Scratch;
    Scratch& s = *scratch;
    s.base = fuzz::scratchDirectory("paths");
    s.c = s.base / "c";
    s.d = s.base / "d";
    for (const char* dir : {"c", "d", "outside", "cx"}) fuzz::fs::create_directory(s.base / dir);
    s.outsideFiles = {{"SENTINEL.TXT", "sentinel"}, {"outside/OUT.TXT", "out"}, {"cx/X.TXT", "x"}};
    for (const auto& [name, bytes] : s.outsideFiles) {
        fuzz::writeFile(s.base / name, bytes);
        chmod((s.base / name).c_str(), 0644);
    }
    for (const fuzz::fs::directory_entry& e : fuzz::fs::directory_iterator(s.base)) s.topEntries.insert(e.path().filename());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    Scratch& s = *scratch;
    makeRoots(s);

    // One machine for the whole process: a fresh megabyte of memory per
    // input would cost more than the file calls. Each input starts with no
    // file open and an empty call record.
    static vpc::VirtualPc machine([&s] {
        vpc::Config config;
        config.drives = {{'C', s.c}, {'D', s.d}};
        return config;
    }());
    machine.config().currentDrive = in.PickValueInArray<uint8_t>({2, 2, 3, 0, 25});
    machine.records.fileCalls.clear();
    vpc::CurrentScope scope(machine);
    struct CloseAll {
        ~CloseAll() {
            for (uint16_t h = 5; h < 20; ++h) pc::dosClose(h);
        }
    } closeAll;

    std::vector<uint16_t> handles;
    for (int op = 0; op < 24 && in.remaining_bytes() > 0; ++op) {
        const int kind = in.ConsumeIntegralInRange<int>(0, 5);
        std::string p;
        pc::DosResult r{};
        std::string what;
        if (kind <= 2) {
            p = fuzzPath(in);
            p = p.c_str();  // what DOS takes: up to the NUL
            what = printable(p);
        }
        switch (kind) {
            case 0: {
                uint16_t attributes = in.ConsumeBool() ? 0 : in.ConsumeIntegral<uint8_t>();
                r = pc::dosCreate(p.c_str(), attributes);
                what = "create " + what;
                if (!r.carry) {
                    handles.push_back(r.ax);
                    pc::DosResult again = pc::dosOpen(p.c_str(), 0);
                    if (again.carry && again.ax == pc::DosError::TooManyOpenFiles) break;
                    check(!again.carry, "a file just created does not open", what + " gives " + std::to_string(again.ax));
                    pc::dosClose(again.ax);
                }
                break;
            }
            case 1: {
                uint8_t access = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint8_t>(0, 2) : in.ConsumeIntegral<uint8_t>();
                r = pc::dosOpen(p.c_str(), access);
                what = "open " + what;
                if (!r.carry) handles.push_back(r.ax);
                break;
            }
            case 2:
                r = pc::dosDelete(p.c_str());
                what = "delete " + what;
                if (!r.carry) {
                    pc::DosResult again = pc::dosOpen(p.c_str(), 0);
                    check(again.carry, "a file just deleted still opens", what);
                    if (again.carry) check(again.ax == pc::DosError::FileNotFound || again.ax == pc::DosError::TooManyOpenFiles,
                                           "a file just deleted: open fails but not with 2", what);
                }
                break;
            case 3: {
                std::string bytes = in.ConsumeRandomLengthString(64);
                uint16_t h = handles.empty() ? in.ConsumeIntegral<uint16_t>() : handles.back();
                r = pc::dosWrite(h, bytes.data(), static_cast<uint16_t>(bytes.size()));
                what = "write to " + std::to_string(h);
                if (!r.carry) check(r.ax <= bytes.size(), "write wrote more than asked");
                break;
            }
            case 4: {
                uint16_t h = handles.empty() ? in.ConsumeIntegral<uint16_t>() : handles.back();
                if (!handles.empty()) handles.pop_back();
                r = pc::dosClose(h);
                what = "close " + std::to_string(h);
                break;
            }
            default: {
                char buf[64];
                uint16_t h = handles.empty() ? in.ConsumeIntegral<uint16_t>() : handles.back();
                uint16_t count = in.ConsumeIntegralInRange<uint16_t>(0, sizeof buf);
                r = pc::dosRead(h, buf, count);
                what = "read from " + std::to_string(h);
                if (!r.carry) check(r.ax <= count, "read more than asked");
                break;
            }
        }
        if (r.carry) check(dosCode(r.ax), "a failure that is no DOS error code", what + " gives " + std::to_string(r.ax));
        checkOutside(s, what);
    }
    return 0;
}
