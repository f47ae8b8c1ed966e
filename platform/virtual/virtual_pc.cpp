// The virtual PC itself: its memory as a PC has it at start, the program
// run, and the tick sources.
#include "platform/virtual/virtual_pc.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/virtual/append_lock.h"
#include "platform/virtual/machine.h"

namespace vpc {

namespace {

// Each thread's own: two programs may run at once, each on its PC.
thread_local VirtualPc* currentPc = nullptr;

[[noreturn]] void outOfMemoryRange(uint32_t linear, uint32_t bytes) {
    std::fprintf(stderr, "virtual PC: access of %u bytes at %05Xh lies outside memory\n",
                 static_cast<unsigned>(bytes), static_cast<unsigned>(linear));
    std::abort();
}

void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

VirtualPc::Impl::Impl(VirtualPc& owner, Config cfg)
    : pc(owner), config(std::move(cfg)), memory(std::make_unique<MemoryArray>()) {
    std::memset(memory->bytes, 0, MemorySize);
    uint8_t* bda = memory->bytes + BiosData;
    put16(bda + EquipmentOff, config.equipment);
    put16(bda + MemorySizeOff, 640);
    put16(bda + pc::KeyboardFlagsOff, config.keyboardFlags);
    bda[pc::VideoModeOff] = config.videoMode;
    put16(bda + pc::ColumnsOff, config.columns);
    put16(bda + pc::RegenSizeOff, config.regenSize);
    bda[pc::ActivePageOff] = config.activePage;
    bda[CursorStartLineOff] = 6;  // the colour adapter's underline cursor
    bda[CursorEndLineOff] = 7;
    put16(bda + CrtPortOff, ColourCrtPort);
    bda[RowsLessOneOff] = static_cast<uint8_t>(rows() - 1);
    put16(bda + CharHeightOff, 16);
    setCursor(config.cursor);
    tick().store(config.ticks.start, std::memory_order_relaxed);
    memory->bytes[linear(pc::RomSeg, pc::ModelByteOff)] = config.modelByte;
    for (uint32_t i = 0; i < TextMemoryBytes; i += 2) {
        memory->bytes[ColourText + i] = 0x20;
        memory->bytes[ColourText + i + 1] = 0x07;
    }
    port61 = config.port61;
}

// ---- memory ------------------------------------------------------------------

uint8_t* VirtualPc::Impl::at(uint32_t lin, uint32_t bytes) {
    if (lin > MemorySize || bytes > MemorySize - lin) outOfMemoryRange(lin, bytes);
    return memory->bytes + lin;
}

namespace {
bool overlapsTick(uint32_t lin, uint32_t bytes) {
    return lin < TickWordAt + 4 && lin + bytes > TickWordAt;
}
}  // namespace

uint32_t VirtualPc::Impl::load(uint32_t lin, unsigned bytes) {
    uint8_t buf[4] = {};
    loadBlock(lin, buf, bytes);
    return buf[0] | buf[1] << 8 | buf[2] << 16 | static_cast<uint32_t>(buf[3]) << 24;
}

void VirtualPc::Impl::store(uint32_t lin, unsigned bytes, uint32_t value) {
    uint8_t buf[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                      static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    storeBlock(lin, buf, bytes);
}

void VirtualPc::Impl::loadBlock(uint32_t lin, void* dst, uint32_t bytes) {
    uint8_t* src = at(lin, bytes);
    if (!overlapsTick(lin, bytes)) {
        std::memcpy(dst, src, bytes);
        return;
    }
    // The tick thread may store the word meanwhile: take it in one load.
    uint32_t word = tick().load(std::memory_order_relaxed);
    auto* out = static_cast<uint8_t*>(dst);
    for (uint32_t i = 0; i < bytes; ++i) {
        uint32_t a = lin + i;
        out[i] = overlapsTick(a, 1) ? static_cast<uint8_t>(word >> 8 * (a - TickWordAt)) : src[i];
    }
}

void VirtualPc::Impl::storeBlock(uint32_t lin, const void* srcBytes, uint32_t bytes) {
    uint8_t* dst = at(lin, bytes);
    auto* in = static_cast<const uint8_t*>(srcBytes);
    if (!overlapsTick(lin, bytes)) {
        std::memcpy(dst, in, bytes);
        return;
    }
    uint32_t mask = 0, bits = 0;
    for (uint32_t i = 0; i < bytes; ++i) {
        uint32_t a = lin + i;
        if (overlapsTick(a, 1)) {
            unsigned shift = 8 * (a - TickWordAt);
            mask |= 0xFFu << shift;
            bits |= static_cast<uint32_t>(in[i]) << shift;
        } else {
            dst[i] = in[i];
        }
    }
    auto word = tick();
    uint32_t old = word.load(std::memory_order_relaxed);
    while (!word.compare_exchange_weak(old, (old & ~mask) | bits, std::memory_order_relaxed)) {
    }
}

// ---- the text screen -------------------------------------------------------------

CellPos VirtualPc::Impl::cursor() {
    const uint8_t* bda = memory->bytes + BiosData;
    return CellPos{bda[CursorRowOff], bda[CursorColumnOff]};
}

void VirtualPc::Impl::setCursor(CellPos pos) {
    uint8_t* bda = memory->bytes + BiosData;
    bda[CursorColumnOff] = pos.col;
    bda[CursorRowOff] = pos.row;
}

uint8_t VirtualPc::Impl::rows() const {
    return std::clamp<uint8_t>(config.rows, 1, 50);
}

// ---- ticks ---------------------------------------------------------------------

namespace {

// The BIOS count runs from IRQ 0, not from the wall clock: it starts at the
// local time of day and then follows the monotonic clock, so that a clock
// step or a change to daylight-saving time never moves it under a test.
class HostTickClock {
public:
    HostTickClock() : start_(std::chrono::steady_clock::now()) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        tm local{};
        localtime_r(&now.tv_sec, &local);
        startNs_ = static_cast<unsigned __int128>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) *
                       1000000000u +
                   static_cast<unsigned>(now.tv_nsec);
    }
    uint32_t ticks() const { return static_cast<uint32_t>(ticksSinceMidnight(nowNs()) % pc::TicksPerDay); }
    // Timer counts (1/1193182 s) since midnight, on the same time base.
    uint64_t counts() const { return static_cast<uint64_t>(nowNs() * 1193182u / 1000000000u); }
    // Nanoseconds from now until the count next moves.
    std::chrono::nanoseconds untilNextTick() const {
        unsigned __int128 ns = nowNs();
        unsigned __int128 next = ((ticksSinceMidnight(ns) + 1) * PerTickScaled + 1193181u) / 1193182u;
        return std::chrono::nanoseconds(static_cast<long long>(next - ns) + 1000);
    }

private:
    static constexpr unsigned __int128 PerTickScaled = 65536u * static_cast<unsigned __int128>(1000000000u);
    static unsigned __int128 ticksSinceMidnight(unsigned __int128 ns) { return ns * 1193182u / PerTickScaled; }
    unsigned __int128 nowNs() const {
        auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_);
        return startNs_ + static_cast<unsigned __int128>(elapsed.count());
    }
    std::chrono::steady_clock::time_point start_;
    unsigned __int128 startNs_ = 0;
};

}  // namespace

void VirtualPc::Impl::startTicks() {
    const TickSource& source = config.ticks;
    if (source.mode == TickSource::Mode::Scripted) return;
    tickStop = false;
    if (source.mode == TickSource::Mode::HostClock) {
        HostTickClock clock;
        tick().store(clock.ticks(), std::memory_order_relaxed);
        // Both the thread and a latch store the count the clock gives, under
        // the one lock, so the count never steps back.
        livePhase = [this, clock] {
            std::lock_guard lock(tickMutex);
            uint64_t counts = clock.counts();
            tick().store(static_cast<uint32_t>(counts / pc::TimerCountsPerTick % pc::TicksPerDay),
                         std::memory_order_relaxed);
            return static_cast<uint16_t>(counts % pc::TimerCountsPerTick);
        };
        tickThread = std::thread([this, clock] {
            std::unique_lock lock(tickMutex);
            while (!tickStop) {
                if (tickWake.wait_for(lock, clock.untilNextTick(), [this] { return tickStop; })) break;
                tick().store(clock.ticks(), std::memory_order_relaxed);
            }
        });
        return;
    }
    // Timer: one tick every period from now, delivered by the thread or, when
    // it is late, by a latch of channel 0, whichever comes first.
    const auto period = source.period;
    const auto origin = std::chrono::steady_clock::now();
    auto delivered = std::make_shared<uint64_t>(0);
    auto deliverUpTo = [this, delivered](uint64_t due) {
        while (*delivered < due) {
            uint32_t v = tick().load(std::memory_order_relaxed) + 1;
            tick().store(v == pc::TicksPerDay ? 0 : v, std::memory_order_relaxed);
            ++*delivered;
        }
    };
    livePhase = [this, period, origin, deliverUpTo] {
        std::lock_guard lock(tickMutex);
        auto since = std::chrono::steady_clock::now() - origin;
        uint64_t due = static_cast<uint64_t>(since / period);
        deliverUpTo(due);
        auto into = since - due * period;
        return static_cast<uint16_t>(into.count() * static_cast<long double>(pc::TimerCountsPerTick) / period.count());
    };
    tickThread = std::thread([this, period, origin, delivered, deliverUpTo] {
        std::unique_lock lock(tickMutex);
        while (!tickStop) {
            auto next = origin + (*delivered + 1) * period;
            if (tickWake.wait_until(lock, next, [this] { return tickStop; })) break;
            // By the time due, not by one more: a latch may have delivered
            // this tick while the thread waited for the lock.
            deliverUpTo(static_cast<uint64_t>((std::chrono::steady_clock::now() - origin) / period));
        }
    });
}

uint16_t VirtualPc::Impl::phaseNow() {
    if (livePhase) return livePhase();
    return timerPhase;
}

uint16_t VirtualPc::Impl::channel0Count() {
    uint16_t phase = phaseNow();
    // Mode 2 counts down by one from 65536 (read as 0) and reloads at the
    // tick; the square wave of mode 3 counts down by two, twice a tick.
    if (channel0.mode == 2) return static_cast<uint16_t>(0x10000 - phase);
    return static_cast<uint16_t>((0x10000 - 2 * static_cast<uint32_t>(phase)) & 0xFFFE);
}

void VirtualPc::Impl::stopTicks() {
    if (!tickThread.joinable()) return;
    {
        std::lock_guard lock(tickMutex);
        tickStop = true;
    }
    tickWake.notify_all();
    tickThread.join();
    livePhase = nullptr;
}

void VirtualPc::Impl::closeAllFiles() {
    releaseAllFolders(*this);
    for (auto& [handle, file] : files) ::close(file.fd);
    files.clear();
}

VirtualPc::Impl& machine() {
    if (!currentPc) {
        std::fprintf(stderr, "virtual PC: a pc:: function was called with no VirtualPc current\n");
        std::abort();
    }
    return *currentPc->impl_;
}

// ---- VirtualPc -------------------------------------------------------------------

VirtualPc::VirtualPc(Config config) : impl_(std::make_unique<Impl>(*this, std::move(config))) {}

VirtualPc::~VirtualPc() {
    impl_->stopTicks();
    impl_->closeAllFiles();
    if (currentPc == this) currentPc = nullptr;
}

Config& VirtualPc::config() { return impl_->config; }

std::vector<CreatedFile> VirtualPc::stopFileCalls() {
    std::lock_guard lock(impl_->fileHold);
    impl_->fileCallsStopped = true;
    return impl_->created;
}
uint8_t* VirtualPc::memory() { return impl_->memory->bytes; }
uint8_t& VirtualPc::byteAt(uint16_t seg, uint16_t off) { return *impl_->at(linear(seg, off), 1); }

namespace {
uint32_t cellAt(int row, int col) {
    if (row < 0 || col < 0 || col >= ScreenColumns || (row * ScreenColumns + col) * 2 >= int(TextMemoryBytes)) {
        std::fprintf(stderr, "virtual PC: cell (%d, %d) lies outside text memory\n", row, col);
        std::abort();
    }
    return ColourText + static_cast<uint32_t>(row * ScreenColumns + col) * 2;
}
}  // namespace

uint8_t VirtualPc::charAt(int row, int col) { return impl_->memory->bytes[cellAt(row, col)]; }
uint8_t VirtualPc::attrAt(int row, int col) { return impl_->memory->bytes[cellAt(row, col) + 1]; }

void VirtualPc::setCell(int row, int col, uint8_t ch, uint8_t attr) {
    uint32_t a = cellAt(row, col);
    impl_->memory->bytes[a] = ch;
    impl_->memory->bytes[a + 1] = attr;
}

std::string VirtualPc::rowText(int row) {
    std::string text(ScreenColumns, ' ');
    for (int col = 0; col < ScreenColumns; ++col) text[col] = static_cast<char>(charAt(row, col));
    return text;
}

uint32_t VirtualPc::tickCount() { return impl_->tick().load(std::memory_order_relaxed); }
void VirtualPc::setTickCount(uint32_t value) { impl_->tick().store(value, std::memory_order_relaxed); }
uint32_t* VirtualPc::tickWord() { return reinterpret_cast<uint32_t*>(impl_->memory->bytes + TickWordAt); }
uint8_t VirtualPc::port61() { return impl_->port61; }
void VirtualPc::setTimerPhase(uint16_t counts) { impl_->timerPhase = counts; }
uint16_t VirtualPc::timerPhase() { return impl_->timerPhase; }
CellPos VirtualPc::cursor() { return impl_->cursor(); }

// ---- run -----------------------------------------------------------------------

VirtualPc* current() { return currentPc; }

CurrentScope::CurrentScope(VirtualPc& pc) : previous_(currentPc) { currentPc = &pc; }
CurrentScope::~CurrentScope() { currentPc = previous_; }

namespace {

// As DOS builds it: each "NAME=value" string with its NUL, an empty string,
// the count of strings that follow (1) and the program's path. Strings that
// would not leave room for the path are left out, as a full block has no room.
void buildEnvironment(VirtualPc::Impl& m, std::string_view programName) {
    uint8_t* block = m.at(linear(EnvironmentSeg, 0), EnvironmentBytes);
    std::memset(block, 0, EnvironmentBytes);
    std::string path = std::string(1, static_cast<char>('A' + m.config.currentDrive)) + ":\\" +
                       std::string(programName);
    const size_t tailBytes = 1 + 2 + path.size() + 1;
    size_t at = 0;
    for (const std::string& entry : m.config.environment) {
        if (entry.empty()) continue;  // it would end the block
        if (at + entry.size() + 1 + tailBytes > EnvironmentBytes) break;
        std::memcpy(block + at, entry.data(), entry.size());
        at += entry.size() + 1;
    }
    block[at++] = 0;
    put16(block + at, 1);
    at += 2;
    std::memcpy(block + at, path.data(), path.size());
    uint8_t* psp = m.at(linear(PspSeg, 0), 0x100);
    put16(psp + 0x2C, EnvironmentSeg);
}

}  // namespace

RunResult run(VirtualPc& pc, std::string_view tail, const std::function<void()>& program,
              std::string_view programName) {
    VirtualPc::Impl& m = *pc.impl_;

    // A fresh program load: PSP with INT 20h and the top of its memory, the
    // command tail, CopyTarget cleared.
    uint8_t* psp = m.at(linear(PspSeg, 0), 0x100);
    std::memset(psp, 0, 0x100);
    psp[0] = 0xCD;
    psp[1] = 0x20;
    put16(psp + 2, TopOfMemorySeg);
    size_t length = std::min<size_t>(tail.size(), 126);
    psp[0x80] = static_cast<uint8_t>(length);
    std::memcpy(psp + 0x81, tail.data(), length);
    psp[0x81 + length] = 0x0D;
    buildEnvironment(m, programName);
    m.channel0 = VirtualPc::Impl::Channel0{};
    std::memset(m.at(linear(CopyTargetSeg, 0), CopyTargetBytes), 0, CopyTargetBytes);
    pc.records.exitLevel.reset();
    m.scanCodeNext = false;

    struct Running {
        VirtualPc::Impl& m;
        VirtualPc* previous;
        Running(VirtualPc& pc, VirtualPc::Impl& impl) : m(impl), previous(currentPc) {
            currentPc = &pc;
            m.startTicks();
        }
        ~Running() {
            m.stopTicks();
            m.closeAllFiles();  // DOS closes a program's handles as it ends
            currentPc = previous;
        }
    } running(pc, m);

    RunResult result;
    try {
        program();
    } catch (const ProgramEnd& end) {
        result.level = end.level;
        result.inputEnded = end.inputEnded;
        result.ctrlC = end.ctrlC;
    }
    return result;
}

}  // namespace vpc
