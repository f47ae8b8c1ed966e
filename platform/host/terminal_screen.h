// The virtual PC's text screen on the user's terminal, through ncursesw, and
// its keyboard. One display thread owns ncurses: it takes a snapshot of text
// memory at most 25 times a second (sooner after console output, before a key
// wait and around a BIOS wait), draws what changed and reads the keys typed.
// The program's thread never draws, so no drawing falls inside a measured
// interval; it only nudges the display thread.
#pragma once

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/host/host_devices.h"

namespace host {

class TerminalScreen : public HostDevices {
public:
    // With keysFromTerminal the keys are those typed on the terminal;
    // otherwise they are the bytes of standard input.
    explicit TerminalScreen(bool keysFromTerminal);
    ~TerminalScreen() override;

    // Takes the alternate screen and starts drawing pc's text memory. False
    // (with the reason) when the terminal cannot be used.
    bool start(vpc::VirtualPc& pc, std::string& error);
    // Gives the user's screen back: the display thread ends ncurses.
    void stop();
    // Ends the process at once with `exitCode`, from any thread: `before`
    // runs first on that thread, then the user's screen comes back, then
    // `after` writes what the run ends with (both as onBreakOff set them),
    // and the process ends. Used for signals and for a Ctrl-C typed while
    // the program is busy (exit code 255). Of two threads that break off at
    // once, the second waits for the first to end the process.
    [[noreturn]] void breakOff(int exitCode);
    void onBreakOff(std::function<void(int)> before, std::function<void(int)> after) {
        beforeBreakOff_ = std::move(before);
        afterBreakOff_ = std::move(after);
    }

    int readKey() override;
    void consoleWritten() override;
    void keyWait() override;
    void biosWait(uint32_t microseconds) override;
    void bell() override;

private:
    void displayLoop();
    [[noreturn]] void finishBreakOff(int exitCode);
    void openTerminal();
    void closeTerminal();
    void readTerminalKeys();
    void takeKey(const std::string& bytes);
    void draw(bool force);
    void wake();

    const bool keysFromTerminal_;
    std::thread display_;
    int wakePipe_[2] = {-1, -1};
    std::atomic<bool> wakePending_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<int> breakCode_{-1};
    std::atomic<bool> breakingOff_{false};
    std::atomic<bool> finishing_{false};
    std::function<void(int)> beforeBreakOff_;
    std::function<void(int)> afterBreakOff_;
    std::atomic<unsigned> bells_{0};

    // Start-up handshake with the display thread.
    std::mutex startMutex_;
    std::condition_variable started_;
    bool ready_ = false;
    std::string startError_;

    // Keys typed, as DOS bytes, waiting for the program.
    std::mutex keyMutex_;
    std::condition_variable keyReady_;
    std::deque<uint8_t> keys_;
    bool programWaits_ = false;
    bool inputGone_ = false;

    // Display thread only.
    void* screen_ = nullptr;  // ncurses SCREEN
    std::string shown_;       // text memory as last drawn
    uint16_t shownCursor_ = 0xFFFF;
    int pairs_[16][8] = {};
    int nextPair_ = 1;
    bool brightColours_ = false;
};

}  // namespace host
