// Inside the virtual PC: the state behind a VirtualPc and the helpers the
// pc:: functions share. Not for use outside platform/virtual.
#pragma once

#include <stdint.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/virtual/hardware.h"
#include "platform/virtual/virtual_pc.h"

namespace vpc {

// Where the virtual DOS puts the program: its PSP, and CopyTarget in the
// segment after the program's 64 KiB.
constexpr uint16_t PspSeg = 0x0FF0;
constexpr uint16_t CopyTargetSeg = 0x2000;
static_assert(EnvironmentSeg + EnvironmentBytes / 16 == PspSeg, "the environment block ends at the PSP");
constexpr uint32_t CopyTargetBytes = 0x8000;
// PSP to the end of CopyTarget, in paragraphs.
constexpr uint16_t ProgramParagraphs = CopyTargetSeg + CopyTargetBytes / 16 - PspSeg;
// Paragraphs of conventional memory DOS could give the program (up to 9FC0h).
constexpr uint16_t TopOfMemorySeg = 0x9FC0;

constexpr uint32_t BiosData = linear(pc::BiosDataSeg, 0);
constexpr uint32_t TickWordAt = linear(pc::BiosDataSeg, pc::TickCountOff);
constexpr uint32_t ColourText = linear(pc::ColourTextSeg, 0);
constexpr uint32_t MonoText = linear(pc::MonoTextSeg, 0);
constexpr uint32_t VideoWindow = linear(pc::VideoWindowSeg, 0);
constexpr uint32_t TextMemoryBytes = 0x8000;
constexpr int ScreenColumns = 80;

// The C++ exception that carries a program's end back to run(). Only run()
// catches it; the programs never see it.
struct ProgramEnd {
    uint8_t level;
    bool inputEnded;
    bool ctrlC;
};

struct OpenFile {
    int fd = -1;
    std::filesystem::path host;
    char drive = 'C';
    bool canRead = false;
    bool canWrite = false;
    uint32_t position = 0;  // DOS's file pointer; the host offset is kept equal to it
    bool written = false;   // since the open or create, for 4400h
    // The host folder this handle holds locked for its append
    // (platform/virtual/append_lock.h); empty for none.
    std::filesystem::path lockedFolder;
};

struct alignas(64) MemoryArray {
    uint8_t bytes[MemorySize];
};

struct VirtualPc::Impl {
    explicit Impl(VirtualPc& owner, Config config);

    VirtualPc& pc;
    Config config;
    std::unique_ptr<MemoryArray> memory;

    // Hardware.
    uint8_t cmosIndex = 0;
    uint8_t port61 = 0;
    // Timer channel 0 as the programs see it through ports 40h and 43h. Its
    // count is made from the tick source's time, so it always agrees with
    // TickCount; the reload is taken as the BIOS's 65536 whatever is written.
    struct Channel0 {
        uint8_t mode = 3;           // square wave, as the BIOS leaves it
        bool lowByteNext = true;    // of the next count write
        bool readLowNext = true;    // of the next count read
        bool latched = false;
        uint16_t latch = 0;
    } channel0;
    uint16_t timerPhase = 0;  // scripted: counts since the tick moved
    // Live sources: counts since the last tick edge now, with TickCount
    // brought up to that edge first (IRQ 0 is served before the program's
    // next instruction on a PC). Set while the tick thread runs.
    std::function<uint16_t()> livePhase;
    uint16_t phaseNow();
    uint16_t channel0Count();

    // DOS.
    bool scanCodeNext = false;  // the byte after a 00h key is a scan code
    std::map<uint16_t, OpenFile> files;
    std::array<unsigned, 256> callCounts{};  // per DOS function, for the fault plan

    // Appends and what an end signal waits for (platform/virtual/append_lock.h).
    std::recursive_mutex fileHold;
    struct FolderLock {
        int fd = -1;          // the folder, flock'ed; -1 where the host could not lock it
        unsigned holds = 0;   // of this program's handles and pending create
    };
    std::map<std::filesystem::path, FolderLock> folderLocks;
    // An open for writing that found no file: its folder stays locked for
    // the create of that name that may follow.
    struct PendingCreate {
        std::filesystem::path folder;
        std::string dosPath;
    };
    std::optional<PendingCreate> pendingCreate;
    std::vector<CreatedFile> created;  // created and not deleted since
    bool fileCallsStopped = false;     // by VirtualPc::stopFileCalls

    // Ticks.
    std::thread tickThread;
    std::mutex tickMutex;
    std::condition_variable tickWake;
    bool tickStop = false;
    std::chrono::steady_clock::time_point lastPoll{};

    std::atomic_ref<uint32_t> tick() {
        return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(memory->bytes + TickWordAt));
    }
    void startTicks();
    void stopTicks();
    void closeAllFiles();

    // Memory by linear address; every access is bounds-checked and goes
    // through the tick word atomically where it overlaps it.
    uint8_t* at(uint32_t linear, uint32_t bytes);
    uint32_t load(uint32_t linear, unsigned bytes);
    void store(uint32_t linear, unsigned bytes, uint32_t value);
    void loadBlock(uint32_t linear, void* dst, uint32_t bytes);
    void storeBlock(uint32_t linear, const void* src, uint32_t bytes);

    // Text screen, page 0 of the colour text memory.
    CellPos cursor();
    void setCursor(CellPos pos);
    uint8_t rows() const;
    void teletype(uint8_t ch);
    void scrollUp(uint8_t attr);
    void consoleWritten();
};

// The Impl of the current VirtualPc; aborts when no program runs.
VirtualPc::Impl& machine();

// Counts one call of a DOS function and tells whether the fault plan fails it
// (then with the code in *code).
bool faultedCall(VirtualPc::Impl& m, uint8_t function, uint16_t* code);

}  // namespace vpc
