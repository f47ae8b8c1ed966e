// The virtual PC: the platform of the tests and, with host devices, of the
// host programs. A configuration sets every machine fact a program reads; the
// PC records what tests need to see. The pc:: functions of platform/pc.h act
// on the VirtualPc that vpc::run made current on the calling thread.
#pragma once

#include <stdint.h>

#include <array>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"

namespace vpc {

using pc::CellPos;

constexpr uint32_t MemorySize = 0x110000;  // 1 MiB and the 64 KiB above it

// The index into memory() of a real-mode address.
constexpr uint32_t linear(uint16_t seg, uint16_t off) {
    return static_cast<uint32_t>(seg) * 16 + off;
}
// Where run() lays out the program's environment block, as DOS does at load:
// the 32 KiB below the PSP, the most DOS gives one.
constexpr uint16_t EnvironmentSeg = 0x07F0;
constexpr uint32_t EnvironmentBytes = 0x8000;

// What the host puts behind the virtual PC (the terminal, the real clock).
// Tests leave it unset and script keys and ticks through the Config.
struct Devices {
    virtual ~Devices() = default;
    // The next byte DOS function 08h returns, or -1 when input has ended.
    virtual int readKey() = 0;
    // After DOS console output, before a key wait and around a BIOS wait the
    // screen may be drawn; poll is called at most a few dozen times a second
    // from tick reads while tests run.
    virtual void consoleWritten() {}
    virtual void keyWait() {}
    virtual void poll() {}
    // Really wait the interval asked of INT 15h function 86h.
    virtual void biosWait(uint32_t microseconds) { (void)microseconds; }
    virtual void bell() {}
};

struct FaultPlan {
    // Fail a DOS call: function (3Ch, 3Dh, ...), the occurrence of that
    // function counted from 1 (0 = every call), and the error code in AX.
    struct CallFault {
        uint8_t function;
        unsigned occurrence;
        uint16_t code;
    };
    std::vector<CallFault> calls;
    // A drive that is full after this many more bytes: writes past it are
    // short (the count written is what fits), not an error.
    std::map<char, uint64_t> driveRoom;  // drive letter (capital) -> bytes
    // A read that comes up short: occurrence of function 3Fh, bytes delivered.
    struct ShortRead {
        unsigned occurrence;
        uint16_t bytes;
    };
    std::vector<ShortRead> shortReads;
    // Files that are read-only whatever the host says, by their full DOS
    // name in capitals: "C:\\KOLVEX.RPT", "D:\\SUB\\$KX10B$".
    std::set<std::string> readOnly;
    // Called with the host file just before a create, or an open for
    // writing, makes its system call, after the name was looked up: a test
    // does there what another program may do at that moment (make the file,
    // remove it, put a link in its place).
    std::function<void(const std::filesystem::path&)> beforeHostOpen;
};

struct TickSource {
    enum class Mode {
        Scripted,  // advancePerRead and onRead move the count
        Timer,     // a thread adds one every period, as IRQ 0 does
        HostClock  // a thread keeps the count at the host's time since local
                   // midnight; DOS's date and time (2Ah, 2Ch) are then the host's
    };
    Mode mode = Mode::Scripted;
    uint32_t start = 0;
    // Scripted: added to the count after every readTickCount.
    uint32_t advancePerRead = 1;
    // Scripted: called before each readTickCount; may set the count.
    std::function<void(class VirtualPc&)> onRead;
    // Scripted: called before timer channel 0's count is latched (port 43h
    // <- 00h); may set the count and the timer phase (VirtualPc::setTimerPhase).
    std::function<void(class VirtualPc&)> onLatch;
    // Timer: the period of one tick.
    std::chrono::nanoseconds period{54925494};  // 65536 / 1193182 s
};

constexpr std::array<uint8_t, 128> defaultCmos() {
    std::array<uint8_t, 128> cmos{};
    cmos[pc::CmosEquipment] = 0x26;
    cmos[pc::CmosExtendedLow] = 0x00;
    cmos[pc::CmosExtendedHigh] = 0x3C;
    return cmos;
}

// What DOS does with a write larger than the room left on a full drive
// (FaultPlan::driveRoom): it writes what fits and gives that count
// (FreeDOS, DOSBox-X), or it writes nothing and gives 0 (MS-DOS 4.00).
// Neither is an error.
enum class WriteBeyondRoom : uint8_t { WhatFits, Nothing };

struct Config {
    // DOS
    uint8_t dosMajor = 6;
    uint8_t dosMinor = 22;
    WriteBeyondRoom writeBeyondRoom = WriteBeyondRoom::WhatFits;
    uint8_t currentDrive = 2;  // 0 = A
    std::map<char, std::filesystem::path> drives;  // capital letter -> host directory
    pc::DosDate date = {2024, 2, 29, 4};  // 2Ah, unless the ticks follow the host clock
    pc::DosTime time = {13, 5, 9, 0};     // 2Ch, likewise
    // BIOS and hardware (a default DOSBox machine)
    uint8_t modelByte = 0xFC;
    uint16_t equipment = 0xD426;
    // CMOS registers behind ports 70h/71h: 14h = 26h (one diskette drive,
    // colour display), 30h/31h = 3C00h (15360 kB extended memory).
    std::array<uint8_t, 128> cmos = defaultCmos();
    uint8_t videoMode = 3;
    uint16_t columns = 80;
    uint8_t rows = 25;  // 25, 43 or 50
    uint16_t regenSize = 0x1000;
    uint8_t activePage = 0;
    uint16_t keyboardFlags = 0;
    uint8_t port61 = 0x30;
    CellPos cursor = {0, 0};
    // Input and time
    std::deque<uint8_t> keys;  // DOS function 08h bytes; 00h precedes a scan code
    // Standard input is redirected from a file that holds the keys (KOLVEX <
    // KEYS.TXT): function 4400h calls handle 0 a file on the current drive,
    // and 4406h says whether one of the keys above is left (scripted keys,
    // without Devices). Otherwise it is the console.
    bool keysFromFile = false;
    TickSource ticks;
    FaultPlan faults;
    Devices* devices = nullptr;
    // The program's DOS environment, "NAME=value" strings in order, laid
    // out as DOS builds the block whose segment is at PSP offset 2Ch.
    std::vector<std::string> environment;
    // Level the run ends with when the keys run out (as a break would end it).
    uint8_t inputEndLevel = 0xFF;
    // Keep fileCalls; the host programs, which nobody inspects, leave it off
    // so that the record costs the disk tests nothing.
    bool recordFileCalls = true;
};

struct HookCall {
    uint8_t level;
    std::string programName;
    std::optional<std::string> fileName;  // none when DI = 0
};

// What the host's refusal of a file call meant, beside DOS's access denied.
enum class HostRefusal : uint8_t {
    none,
    fileAppeared,        // a create found the file made since the name was looked up
    fileRemoved,         // the file found went before the call reached it
    folderNotWritable,   // a create: the folder's permissions let no file be made there
    fileNotWritable,     // an open for writing: the file's permissions or owner forbid it
    readOnlyFileSystem,  // the folder is on a file system mounted read-only
    diskFull,            // no room (or no quota) for a new file
    becameLink,          // a symbolic link was put there since the name was looked up
    other,               // any other error number
};

// Where a DOS name led on the host, as far as the file layer followed it:
// what a message about the file names, so that it names the file DOS used.
struct ResolvedName {
    std::string dosName;         // as the program named it ("D:snap.txt")
    char drive = 'C';            // its drive letter, capital
    bool driveMapped = false;    // the letter names a host folder (which may be missing)
    bool rootFound = false;      // that folder is there, and is a folder
    bool rootNotFolder = false;  // the drive's folder names something else: a file, a device
    bool folderFound = false;    // no folder of the name is missing, the drive's included
    // The host folder of the name's last part, as the drive map spells the
    // drive's folder; when a folder is missing, that folder; when a part
    // is no DOS name, the folder reached before it.
    std::filesystem::path folder;
    // The host file: the entry found whatever its case, else the one a
    // create makes (the name cut to 8.3, in capitals); empty when a folder
    // is missing or a part is no DOS name.
    std::filesystem::path file;
    bool readOnly = false;       // a call was refused because the file is read-only
    bool isFolder = false;       // the name is a folder, which no create or write takes
    // Why the host refused the create, open or delete of the name where DOS
    // has one code for it all (the program still gets DOS's code, 5 access
    // denied): the system call's error number, 0 when none failed.
    int hostError = 0;
    HostRefusal refusal = HostRefusal::none;
    // The name was refused as a symbolic link: one that leads out of the
    // drive's folder, or one that leads to nothing.
    bool linkLeavesDrive = false;
    bool linkToNothing = false;
};

// A file the program created and has not deleted since.
struct CreatedFile {
    std::string dosName;         // as the program named it in the create
    std::filesystem::path host;  // the host file
};

struct BiosWaitCall {
    uint16_t high;  // CX
    uint16_t low;   // DX
};

// One DOS file call as the program made it.
struct FileCall {
    uint8_t function;
    std::string path;     // create, open, delete
    uint16_t handle = 0;  // close, read, write, seek
    uint16_t count = 0;   // read, write; access (3Dh); method (42h)
    bool carry = false;
    uint16_t ax = 0;
};

struct PortWrite {
    uint16_t port;
    uint8_t value;
};

// What the virtual PC saw a program do, for tests to look at.
struct Records {
    std::vector<uint8_t> port61Writes;
    std::vector<PortWrite> timerWrites;  // ports 40h and 43h, in order
    std::vector<BiosWaitCall> biosWaits;
    std::vector<HookCall> hookCalls;
    // The name of the last create, open or delete (made before the fault
    // plan decides the call), kept whether or not fileCalls are.
    std::optional<ResolvedName> resolved;
    std::vector<FileCall> fileCalls;
    std::vector<uint8_t> modeSets;  // AL of each INT 10h 00h
    struct CursorShape {
        uint8_t start, end;
    };
    std::optional<CursorShape> cursorShape;
    bool verify = true;  // DOS's verify switch (2Eh)
    unsigned bells = 0;
    std::optional<uint8_t> exitLevel;
    std::optional<uint16_t> resizeParagraphs;
};

struct RunResult {
    uint8_t level = 0;
    bool inputEnded = false;  // the keys ran out and the run was broken off
    bool ctrlC = false;       // a Ctrl-C (03h) read through 08h broke the run off
};

class VirtualPc {
public:
    explicit VirtualPc(Config config);
    ~VirtualPc();
    VirtualPc(const VirtualPc&) = delete;
    VirtualPc& operator=(const VirtualPc&) = delete;

    Config& config();

    // Real-mode memory.
    uint8_t* memory();
    uint8_t& byteAt(uint16_t seg, uint16_t off);
    // The colour text screen, page 0.
    uint8_t charAt(int row, int col);
    uint8_t attrAt(int row, int col);
    void setCell(int row, int col, uint8_t ch, uint8_t attr);
    std::string rowText(int row);  // 80 character bytes as they stand
    uint32_t tickCount();
    void setTickCount(uint32_t value);
    // The TickCount word at 40:6Ch itself, for code that reads it with one
    // plain load as a PC program does. The tick threads store it atomically.
    uint32_t* tickWord();
    // The value port 61h reads now.
    uint8_t port61();
    // Scripted ticks: timer counts (1/1193182 s) since the tick count last
    // moved, 0 to 65535; channel 0's count is made from it.
    void setTimerPhase(uint16_t counts);
    uint16_t timerPhase();

    CellPos cursor();

    Records records;

    // For the thread that ends the process on a signal, while the program
    // runs on its own: waits until no append of the program is under way
    // (from an open for writing through the close: the record whole) and no
    // create or delete, then stops them: the program's thread waits at its
    // next one until the process ends. Gives the files the program has
    // created and not deleted.
    std::vector<CreatedFile> stopFileCalls();

    // The machine behind the pc:: functions; only the binding reaches it.
    struct Impl;

private:
    friend Impl& machine();
    friend RunResult run(VirtualPc& pc, std::string_view tail, const std::function<void()>& program,
                         std::string_view programName);
    std::unique_ptr<Impl> impl_;
};

// Makes pc current, puts the command tail at PSP:80h (length byte, text,
// CR; the tail as DOS gives it, normally starting with the separating blank,
// cut to 126 characters), builds the environment block (Config::environment,
// then the program's path, programName on the current drive's root), clears
// CopyTarget, starts the tick thread of a
// Timer or HostClock source, runs program until it returns (level 0), ends
// through DOS function 4Ch, or the keys run out or bring Ctrl-C, and gives
// back how it ended. The files it left open are closed, as DOS closes them.
RunResult run(VirtualPc& pc, std::string_view tail, const std::function<void()>& program,
              std::string_view programName = "PROGRAM.EXE");

// The VirtualPc the pc:: functions act on, on this thread; nullptr outside run.
VirtualPc* current();

// Makes pc current for a scope without running a program, for tests that
// call pc:: functions directly. No tick thread runs; a dosExit inside the
// scope is not caught here (use run for code that may end the program).
class CurrentScope {
public:
    explicit CurrentScope(VirtualPc& pc);
    ~CurrentScope();
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;

private:
    VirtualPc* previous_;
};

}  // namespace vpc
