#include "platform/host/terminal_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "codepage/cp437.h"
#include "platform/host/keys.h"
#include "platform/virtual/hardware.h"
#include "platform/virtual/virtual_pc.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto DrawInterval = std::chrono::milliseconds(40);  // 25 snapshots a second at most
constexpr size_t TypeAheadLimit = 256;
// A pulse train on the speaker is one terminal bell however many pulses it
// has: the rejection buzz lasts 205 ms, the attention tone 90 ms.
constexpr auto BeepInterval = std::chrono::milliseconds(250);

constexpr uint32_t ColourText = vpc::linear(pc::ColourTextSeg, 0);
constexpr uint32_t CursorColumnAt = vpc::linear(pc::BiosDataSeg, vpc::CursorColumnOff);
constexpr uint32_t CursorRowAt = vpc::linear(pc::BiosDataSeg, vpc::CursorRowOff);
constexpr uint32_t CursorStartLineAt = vpc::linear(pc::BiosDataSeg, vpc::CursorStartLineOff);

// PC colour numbers (blue = 1, red = 4) to curses colour numbers (red = 1, blue = 4).
constexpr short CursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

termios savedModes{};
bool haveSavedModes = false;

SCREEN* asScreen(void* p) { return static_cast<SCREEN*>(p); }

}  // namespace

TerminalScreen::TerminalScreen(bool keysFromTerminal) : keysFromTerminal_(keysFromTerminal) {}

TerminalScreen::~TerminalScreen() {
    stop();
    for (int fd : wakePipe_)
        if (fd >= 0) ::close(fd);
}

bool TerminalScreen::start(vpc::VirtualPc& pc, std::string& error) {
    attach(pc);
    if (tcgetattr(STDOUT_FILENO, &savedModes) == 0) haveSavedModes = true;
    if (pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = "cannot make a pipe";
        return false;
    }
    display_ = std::thread([this] { displayLoop(); });
    std::unique_lock lock(startMutex_);
    started_.wait(lock, [this] { return ready_; });
    if (!startError_.empty()) {
        lock.unlock();
        display_.join();
        error = startError_;
        return false;
    }
    return true;
}

void TerminalScreen::stop() {
    if (!display_.joinable()) return;
    stopping_ = true;
    wake();
    display_.join();
}

namespace {

[[noreturn]] void waitForTheEnd() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

void TerminalScreen::breakOff(int exitCode) {
    if (breakingOff_.exchange(true)) waitForTheEnd();
    if (beforeBreakOff_) beforeBreakOff_(exitCode);
    if (display_.joinable() && std::this_thread::get_id() != display_.get_id()) {
        breakCode_ = exitCode;
        wake();
        // The display thread ends the process; should it not answer, give the
        // terminal its modes back from here.
        std::this_thread::sleep_for(std::chrono::seconds(2));
    } else if (screen_) {
        closeTerminal();
    }
    finishBreakOff(exitCode);
}

void TerminalScreen::finishBreakOff(int exitCode) {
    if (finishing_.exchange(true)) waitForTheEnd();
    if (haveSavedModes) tcsetattr(STDOUT_FILENO, TCSANOW, &savedModes);
    restoreInput();
    if (afterBreakOff_) afterBreakOff_(exitCode);
    _exit(exitCode);
}

// ---- the program's side ---------------------------------------------------------

int TerminalScreen::readKey() {
    if (!keysFromTerminal_) return HostDevices::readKey();
    std::unique_lock lock(keyMutex_);
    programWaits_ = true;
    keyReady_.wait(lock, [this] { return !keys_.empty() || inputGone_; });
    if (keys_.empty()) return -1;  // the terminal is gone: the run ends as at the end of input
    uint8_t key = keys_.front();
    keys_.pop_front();
    programWaits_ = false;
    return key;
}

void TerminalScreen::consoleWritten() {
    HostDevices::consoleWritten();
    wake();
}

void TerminalScreen::keyWait() {
    HostDevices::keyWait();
    if (keysFromTerminal_) {
        // From here a Ctrl-C is the key DOS reads and breaks on.
        std::lock_guard lock(keyMutex_);
        programWaits_ = true;
    }
    wake();
}

void TerminalScreen::biosWait(uint32_t microseconds) {
    // The signals time their pulses with this wait: a wait with the speaker
    // data bit on is a sound.
    if (pc_->port61() & 0x02) bells_.fetch_add(1, std::memory_order_relaxed);
    wake();
    HostDevices::biosWait(microseconds);
}

void TerminalScreen::bell() {
    bells_.fetch_add(1, std::memory_order_relaxed);
    wake();
}

void TerminalScreen::wake() {
    if (wakePipe_[1] < 0 || wakePending_.exchange(true)) return;
    char b = 1;
    (void)!::write(wakePipe_[1], &b, 1);
}

// ---- the display thread -----------------------------------------------------------

void TerminalScreen::openTerminal() {
    // Keys come from standard input only when it is the terminal; otherwise
    // ncurses never reads it.
    SCREEN* s = newterm(nullptr, stdout, stdin);
    if (!s) {
        startError_ = "cannot use this terminal (is TERM set?)";
        return;
    }
    screen_ = s;
    set_term(s);
    const char* placeCursor = tigetstr("cup");
    if (!placeCursor || placeCursor == reinterpret_cast<const char*>(-1) || !*placeCursor) {
        std::string name = termname() ? termname() : "";
        closeTerminal();
        startError_ = "this terminal cannot place the cursor (TERM=" + name + ")";
        return;
    }
    raw();  // Ctrl-C, Ctrl-Z and Ctrl-S reach the program as keys, as on a PC
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(EscapeDelayMs);
    typeahead(-1);  // draw even while keys wait to be read
    if (has_colors()) {
        start_color();
        brightColours_ = COLORS >= 16;
    }
    curs_set(1);
    shown_.clear();
}

void TerminalScreen::closeTerminal() {
    if (!screen_) return;
    curs_set(1);
    endwin();
    delscreen(asScreen(screen_));
    screen_ = nullptr;
}

void TerminalScreen::displayLoop() {
    openTerminal();
    {
        std::lock_guard lock(startMutex_);
        ready_ = true;
    }
    started_.notify_all();
    if (!screen_) return;

    auto lastDraw = Clock::now() - DrawInterval;
    auto lastBeep = Clock::now() - BeepInterval;
    bool due = true;
    while (true) {
        int code = breakCode_.load();
        if (code >= 0) {
            closeTerminal();
            finishBreakOff(code);
        }
        if (stopping_) break;

        auto now = Clock::now();
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(lastDraw + DrawInterval - now);
        bool readInput = keysFromTerminal_ && !inputGone_;
        pollfd fds[2] = {{wakePipe_[0], POLLIN, 0}, {readInput ? STDIN_FILENO : -1, POLLIN, 0}};
        ::poll(fds, 2, static_cast<int>(std::max<long long>(wait.count(), 0)));
        if (fds[0].revents & POLLIN) {
            char sink[64];
            wakePending_ = false;
            while (::read(wakePipe_[0], sink, sizeof sink) > 0) {
            }
            due = true;
        }
        if (readInput) {
            readTerminalKeys();
            if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                // A terminal that hung up without SIGHUP: no more keys, and
                // no polling of it in a busy loop.
                {
                    std::lock_guard lock(keyMutex_);
                    inputGone_ = true;
                }
                keyReady_.notify_all();
            }
        }
        if (bells_.exchange(0) > 0 && Clock::now() - lastBeep >= BeepInterval) {
            beep();
            lastBeep = Clock::now();
        }

        now = Clock::now();
        if (now - lastDraw >= DrawInterval) {
            draw(due);
            due = false;
            lastDraw = now;
        }
    }
    draw(true);
    closeTerminal();
}

void TerminalScreen::readTerminalKeys() {
    wint_t ch = 0;
    for (;;) {
        int kind = wget_wch(stdscr, &ch);
        if (kind == ERR) return;
        if (kind == KEY_CODE_YES && ch == KEY_RESIZE) {
            clearok(stdscr, TRUE);
            shown_.clear();
            continue;
        }
        if (kind == OK && ch == CtrlC) {
            std::unique_lock lock(keyMutex_);
            if (!programWaits_) {
                // DOS would break at the program's next console call; the
                // program is busy measuring, so end the run now.
                lock.unlock();
                breakOff(255);
            }
        }
        char32_t lacking = 0;
        takeKey(dosKeyBytes(kind == KEY_CODE_YES, static_cast<int>(ch), &lacking));
        if (lacking) {
            noteNotTaken(lacking);
            beep();  // nothing appears: the typist hears why
        }
    }
}

void TerminalScreen::takeKey(const std::string& bytes) {
    if (bytes.empty()) return;
    {
        std::lock_guard lock(keyMutex_);
        if (keys_.size() + bytes.size() > TypeAheadLimit) {
            beep();  // the type-ahead buffer is full, as the BIOS beeps
            return;
        }
        for (char b : bytes) keys_.push_back(static_cast<uint8_t>(b));
    }
    keyReady_.notify_all();
}

void TerminalScreen::draw(bool force) {
    const int rows = pc_->config().rows;
    const uint8_t* memory = pc_->memory();
    // A snapshot of text memory, taken while the program may be writing it,
    // as a video adapter reads it: a torn frame is put right by the next one.
    std::string now(reinterpret_cast<const char*>(memory + ColourText), static_cast<size_t>(rows) * 160);
    uint16_t cursor = static_cast<uint16_t>(memory[CursorRowAt] << 8 | memory[CursorColumnAt]);
    bool cursorHidden = (memory[CursorStartLineAt] & 0x20) != 0;
    if (!force && now == shown_ && cursor == shownCursor_) return;

    for (int row = 0; row < rows && row < LINES; ++row) {
        for (int col = 0; col < 80 && col < COLS; ++col) {
            size_t at = static_cast<size_t>(row * 80 + col) * 2;
            if (!shown_.empty() && now[at] == shown_[at] && now[at + 1] == shown_[at + 1]) continue;
            auto ch = static_cast<uint8_t>(now[at]);
            auto attr = static_cast<uint8_t>(now[at + 1]);
            int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
            attr_t look = (attr & 0x80) ? A_BLINK : A_NORMAL;
            short pair = 0;
            if (has_colors()) {
                int fgIndex = brightColours_ ? fg : fg & 7;
                if (!brightColours_ && (fg & 8)) look |= A_BOLD;
                int& slot = pairs_[fgIndex][bg];
                if (slot == 0 && nextPair_ < COLOR_PAIRS) {
                    short fgColour = static_cast<short>(CursesColour[fgIndex & 7] + ((fgIndex & 8) ? 8 : 0));
                    if (init_pair(static_cast<short>(nextPair_), fgColour, CursesColour[bg]) == OK) slot = nextPair_++;
                }
                pair = static_cast<short>(slot);
            } else {
                if (fg & 8) look |= A_BOLD;
                if (bg != 0) look |= A_REVERSE;
            }
            wchar_t glyph[2] = {static_cast<wchar_t>(codepage::cp437ToUnicode(ch)), 0};
            cchar_t cell;
            setcchar(&cell, glyph, look, pair, nullptr);
            mvadd_wch(row, col, &cell);
        }
    }
    int row = cursor >> 8, col = cursor & 0xFF;
    if (!cursorHidden && row < rows && row < LINES && col < 80 && col < COLS) {
        curs_set(1);
        move(row, col);
    } else {
        curs_set(0);
    }
    refresh();
    shown_ = std::move(now);
    shownCursor_ = cursor;
}

}  // namespace host
