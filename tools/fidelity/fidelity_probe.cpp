// fidelity_probe: runs pieces of the measurement on the virtual PC so that
// scripts/fidelity can set what they report beside what really happened.
//
//   fidelity_probe window timer|hostclock   one instruction-rate window; prints
//                                           the count it reports (run it under
//                                           callgrind to count what it executes)
//   fidelity_probe ticks N                  N windows of 16 ticks (host clock
//                                           ticks) against CLOCK_MONOTONIC, in ms
//   fidelity_probe disk DIR ROUNDS TURNS    Kolvex's disk block sequence through
//                                           the DOS file layer and through plain
//                                           system calls, turn by turn; a line per
//                                           round with the best of its TURNS for
//                                           each path, in ns (the timed transfers,
//                                           and the whole sequence with opens and
//                                           deletes)
//   fidelity_probe moves DIR                a whole Kolvex run on scripted ticks;
//                                           under callgrind each result line's
//                                           moves land in a dump of their own
//   fidelity_probe precise DIR N            N pairs: a whole Kolvex run with
//                                           KOLVEX=PRECISE on the host clock
//                                           (its thirteen figures), then the
//                                           moves of lines 7 to 11 timed with
//                                           CLOCK_MONOTONIC (the same figures
//                                           from those times), and with both
//                                           Kolvex's clock and CLOCK_MONOTONIC
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/kolvex.h"
#include "bench/precise_timing.h"
#include "bench/result_lines.h"
#include "platform/pc.h"
#include "platform/virtual/programs.h"
#include "platform/virtual/virtual_pc.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#endif

namespace {

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: fidelity_probe window timer|hostclock\n"
                 "       fidelity_probe ticks N\n"
                 "       fidelity_probe disk DIR ROUNDS TURNS\n"
                 "       fidelity_probe moves DIR\n"
                 "       fidelity_probe precise DIR N\n");
    std::exit(2);
}

uint32_t tickEdge() {
    uint32_t t = pc::readTickCount();
    while (pc::readTickCount() == t) {
    }
    return t + 1;
}

// ---- instruction window ------------------------------------------------------

int window(const std::string& mode) {
    vpc::Config config;
    if (mode == "timer")
        config.ticks.mode = vpc::TickSource::Mode::Timer;
    else if (mode == "hostclock")
        config.ticks.mode = vpc::TickSource::Mode::HostClock;
    else
        usage();
    vpc::VirtualPc pc(config);
    pc::InstructionCount count = 0;
    vpc::run(pc, "", [&] { count = pc::countInstructionWindow(tickEdge()); });
    std::printf("reported %llu\n", static_cast<unsigned long long>(count));
    return 0;
}

// ---- ticks against the monotonic clock ------------------------------------------

int ticks(int windows) {
    vpc::Config config;
    config.ticks.mode = vpc::TickSource::Mode::HostClock;
    vpc::VirtualPc pc(config);
    vpc::run(pc, "", [&] {
        for (int i = 0; i < windows; ++i) {
            uint32_t start = tickEdge();
            auto opened = std::chrono::steady_clock::now();
            while (pc::readTickCount() - start < 16) {
            }
            auto closed = std::chrono::steady_clock::now();
            std::printf("window %d: %.3f ms\n", i + 1,
                        std::chrono::duration<double, std::milli>(closed - opened).count());
        }
    });
    return 0;
}

// ---- disk path ---------------------------------------------------------------------

constexpr uint16_t Sequence[] = {4096, 8192, 1024, 1024, 1024, 1024, 16384};
constexpr int Passes = 31;
constexpr int Blocks = 61;
constexpr uint16_t Buffer = 32768;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fidelity_probe: %s failed\n", what);
    std::exit(1);
}

// Both paths do what Kolvex's disk tests do, in the same order: lines 1 and
// 2 (31 passes of the mixed sequence written, 62 read around a seek), then
// lines 4 and 5 (61 whole buffers each way), with the creates, opens, closes
// and deletes between them.
struct DosPath {
    const char* name = "C:\\$KX10B$";
    uint16_t handle = 0;
    void check(pc::DosResult r, const char* what) {
        if (r.carry) fail(what);
    }
    void create() {
        pc::DosResult r = pc::dosCreate(name, 0);
        check(r, "3Ch");
        handle = r.ax;
    }
    void open() {
        pc::DosResult r = pc::dosOpen(name, 0);
        check(r, "3Dh");
        handle = r.ax;
    }
    void write(const uint8_t* b, uint16_t n) {
        pc::DosResult r = pc::dosWrite(handle, b, n);
        if (r.carry || r.ax != n) fail("40h");
    }
    void read(uint8_t* b, uint16_t n) {
        pc::DosResult r = pc::dosRead(handle, b, n);
        if (r.carry || r.ax != n) fail("3Fh");
    }
    void rewind() { check(pc::dosSeek(handle, 0, 0), "42h"); }
    void close() { check(pc::dosClose(handle), "3Eh"); }
    void remove() { check(pc::dosDelete(name), "41h"); }
};

struct SystemPath {
    std::string name;
    int fd = -1;
    void create() {
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
        if (fd < 0) fail("open (create)");
    }
    void open() {
        fd = ::open(name.c_str(), O_RDONLY);
        if (fd < 0) fail("open");
    }
    void write(const uint8_t* b, uint16_t n) {
        if (::write(fd, b, n) != n) fail("write");
    }
    void read(uint8_t* b, uint16_t n) {
        if (::read(fd, b, n) != n) fail("read");
    }
    void rewind() {
        if (::lseek(fd, 0, SEEK_SET) != 0) fail("lseek");
    }
    void close() {
        if (::close(fd) != 0) fail("close");
    }
    void remove() {
        if (::unlink(name.c_str()) != 0) fail("unlink");
    }
};

using Clock = std::chrono::steady_clock;

struct Times {
    long long timed = 0;  // the writes, reads and seek that Kolvex times
    long long whole = 0;  // with the creates, opens, closes and deletes
};

long long since(Clock::time_point begin) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - begin).count();
}

template <class Path>
Times timeSequence(Path& path, uint8_t* buffer) {
    Times t;
    auto begin = Clock::now();
    path.create();
    auto line = Clock::now();
    for (int p = 0; p < Passes; ++p)
        for (uint16_t n : Sequence) path.write(buffer, n);
    t.timed += since(line);
    path.close();
    path.open();
    line = Clock::now();
    for (int round = 0; round < 2; ++round) {
        for (int p = 0; p < Passes; ++p)
            for (uint16_t n : Sequence) path.read(buffer, n);
        if (round == 0) path.rewind();
    }
    t.timed += since(line);
    path.close();
    path.remove();
    path.create();
    line = Clock::now();
    for (int b = 0; b < Blocks; ++b) path.write(buffer, Buffer);
    t.timed += since(line);
    path.close();
    path.open();
    line = Clock::now();
    for (int b = 0; b < Blocks; ++b) path.read(buffer, Buffer);
    t.timed += since(line);
    path.close();
    path.remove();
    t.whole = since(begin);
    return t;
}

int disk(const std::string& dir, int rounds, int turns) {
    vpc::Config config;
    config.drives['C'] = dir;
    config.recordFileCalls = false;  // as the host programs run it
    vpc::VirtualPc pc(config);
    std::vector<uint8_t> buffer(Buffer);
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 131 + 7);
    DosPath layer;
    SystemPath direct{dir + "/$KX10B$"};
    auto keepBest = [](Times& best, const Times& t) {
        if (best.timed < 0 || t.timed < best.timed) best.timed = t.timed;
        if (best.whole < 0 || t.whole < best.whole) best.whole = t.whole;
    };
    vpc::run(pc, "", [&] {
        for (int r = 0; r < rounds; ++r) {
            Times bestLayer{-1, -1}, bestDirect{-1, -1};
            // Turn by turn, each path first every other time, so that a slow
            // spell of the host or the cost of coming second hits both alike.
            for (int i = 0; i < turns; ++i) {
                if (i % 2) keepBest(bestDirect, timeSequence(direct, buffer.data()));
                keepBest(bestLayer, timeSequence(layer, buffer.data()));
                if (i % 2 == 0) keepBest(bestDirect, timeSequence(direct, buffer.data()));
            }
            std::printf("round %d layer timed %lld whole %lld direct timed %lld whole %lld\n", r + 1,
                        bestLayer.timed, bestLayer.whole, bestDirect.timed, bestDirect.whole);
        }
    });
    return 0;
}

// ---- the moves of each result line -----------------------------------------------

// Where the cursor stands when a timed line's first tick read comes: just
// behind its label's NUL (lines 1-11), or at line 14's own position.
struct LineStart {
    int line;
    pc::CellPos at;
};
constexpr LineStart Starts[] = {
    {1, {6, 45}},  {2, {5, 45}},   {4, {10, 45}},  {5, {9, 45}},   {7, {15, 45}},
    {8, {14, 45}}, {9, {13, 45}}, {10, {16, 45}}, {11, {17, 45}}, {14, {21, 29}},
};

int moves(const std::string& dir) {
    vpc::Config config;
    config.drives['C'] = dir;
    const char* keys = "Fidelity\r ";
    config.keys.assign(keys, keys + std::strlen(keys));
    pc::CellPos last = {0xFF, 0xFF};
    config.ticks.onRead = [&last](vpc::VirtualPc& pc) {
        pc::CellPos now = pc.cursor();
        if (now.row == last.row && now.col == last.col) return;
        last = now;
        for (const LineStart& s : Starts) {
            if (s.at.row == now.row && s.at.col == now.col) {
                // The dump ends what ran since the one before: the previous
                // line's work.
                std::string name = "until line " + std::to_string(s.line);
                CALLGRIND_DUMP_STATS_AT(name.c_str());
            }
        }
    };
    vpc::VirtualPc pc(config);
    vpc::KolvexRun run = vpc::runKolvex(pc, "");
    CALLGRIND_DUMP_STATS_AT("until the end");
    std::printf("level %u\n", run.result.level);
    return run.result.level == 0 && !run.result.inputEnded ? 0 : 1;
}

// ---- precise figures against CLOCK_MONOTONIC ----------------------------------------

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Kolvex's figure for a numerator and a time: numerator per tick of 65536
// counts of 1193182 Hz.
double figureFor(uint32_t numerator, double seconds) { return numerator * 65536.0 / (seconds * 1193182.0); }

std::string readAll(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "";
    std::string bytes;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
    std::fclose(f);
    return bytes;
}

int precise(const std::string& dir, int pairs) {
    // Result lines 1 to 13: row and numerator, as the panel has them.
    struct Line {
        int line, row;
        uint32_t numerator;
    };
    constexpr Line Lines[] = {{1, 6, 18200},   {2, 5, 36400},  {3, 7, 54600},   {4, 10, 36400}, {5, 9, 36400},
                              {6, 11, 72800},  {7, 15, 36400}, {8, 14, 72800},  {9, 13, 72800}, {10, 16, 145600},
                              {11, 17, 36400}, {12, 18, 364000}, {13, 20, 491400}};
    const std::string report = dir + "/KOLVEX.RPT";
    for (int pair = 1; pair <= pairs; ++pair) {
        std::remove(report.c_str());
        vpc::Config config;
        config.drives['C'] = dir;
        config.recordFileCalls = false;
        config.ticks.mode = vpc::TickSource::Mode::HostClock;
        config.environment = {"KOLVEX=PRECISE"};
        const char* keys = "Precise\r ";
        config.keys.assign(keys, keys + std::strlen(keys));
        vpc::VirtualPc pc(config);
        vpc::KolvexRun run = vpc::runKolvex(pc, "");
        if (run.result.level != 0 || run.state->clock != bench::TransferClock::TimerChip) fail("the precise Kolvex run");
        const std::string record = readAll(report);
        if (record.size() <= 2052) fail("reading KOLVEX.RPT");
        const size_t t = record.size() - 2052;
        for (const Line& l : Lines) {
            // Column 45: the mark, then the nine places of the figure.
            const std::string text = record.substr(t + 82 * l.row + 45, 10);
            std::string digits;
            for (char c : text.substr(1))
                if (c >= '0' && c <= '9') digits += c;
            std::printf("pair %d kolvex line %d mark %c figure %s numerator %u\n", pair, l.line,
                        text[0] == '=' ? '=' : '?', digits.c_str(), l.numerator);
        }

        // The same moves as lines 7 to 11 on the same machine and from the
        // same TransferBuffer, each timed on its own where Kolvex times it:
        // after a tick edge and the click. Then once more straight after,
        // bare, for comparison. Before them, one move timed by Kolvex's clock
        // (channel 0 in mode 2) and CLOCK_MONOTONIC together.
        vpc::run(pc, "", [&] {
            pc::portOut(pc::TimerControlPort, 0x34);
            pc::portOut(pc::TimerChannel0Port, 0);
            pc::portOut(pc::TimerChannel0Port, 0);
            const uint8_t* buffer = run.memory->TransferBuffer;
            const pc::FarPtr video{pc::VideoWindowSeg, 0}, mono{pc::MonoTextSeg, 0};
            struct Move {
                int line;
                pc::Width width;
                int blocks;
                bool fromMono;
                bool toCopyTarget;
                uint32_t numerator;
            };
            const Move moves[] = {{7, pc::Width::Bits8, 61, false, false, 36400},
                                  {8, pc::Width::Bits16, 122, false, false, 72800},
                                  {9, pc::Width::Bits32, 122, false, false, 72800},
                                  {10, pc::Width::Bits32, 244, false, true, 145600},
                                  {11, pc::Width::Bits8, 61, true, false, 36400}};
            for (const Move& m : moves) {
                const uint16_t elements = static_cast<uint16_t>(Buffer / (static_cast<unsigned>(m.width) / 8));
                const pc::FarPtr to = m.toCopyTarget ? pc::copyTarget() : video;
                auto timed = [&] {
                    const double begin = monotonicSeconds();
                    for (int b = 0; b < m.blocks; ++b) {
                        if (m.fromMono) pc::moveFarToFar(m.width, mono, to, elements);
                        else pc::moveNearToFar(m.width, buffer, to, elements);
                    }
                    return monotonicSeconds() - begin;
                };
                // Kolvex's own clock and CLOCK_MONOTONIC around one move.
                tickEdge();
                bench::startSignal();
                const bench::ClockReading first = bench::readClockToStart();
                const double begin = monotonicSeconds();
                timed();
                const bench::ClockReading last = bench::readClock(nullptr);
                const double monotonic = monotonicSeconds() - begin;
                std::printf("pair %d clock line %d counts %.9f monotonic %.9f\n", pair, m.line,
                            static_cast<double>(bench::elapsedCounts(first, last)) / 1193182.0, monotonic);
                // Where Kolvex starts its interval: after the edge, the click
                // and a clock reading that did not have to wait out an edge;
                // the median of five such turns, so that the probe's side of
                // a pair is steadier than Kolvex's single timing.
                std::vector<double> turns;
                for (int turn = 0; turn < 5; ++turn) {
                    tickEdge();
                    bench::startSignal();
                    (void)bench::readClockToStart();
                    turns.push_back(timed());
                }
                std::sort(turns.begin(), turns.end());
                const double seconds = turns[turns.size() / 2];
                const double bare = timed();
                std::printf("pair %d probe line %d seconds %.9f figure %.0f bare %.0f\n", pair, m.line, seconds,
                            figureFor(m.numerator, seconds), figureFor(m.numerator, bare));
            }
        });
    }
    std::remove(report.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) usage();
    std::string mode = argv[1];
    if (mode == "window" && argc == 3) return window(argv[2]);
    if (mode == "ticks" && argc == 3) return ticks(std::max(1, std::atoi(argv[2])));
    if (mode == "disk" && argc == 5)
        return disk(argv[2], std::max(1, std::atoi(argv[3])), std::max(1, std::atoi(argv[4])));
    if (mode == "moves" && argc == 3) return moves(argv[2]);
    if (mode == "precise" && argc == 4) return precise(argv[2], std::max(1, std::atoi(argv[3])));
    usage();
}
