// The terminal is always given back: the host Kolvex in a tmux pane (a
// private server) is ended by SIGTERM or SIGHUP while its tests run and while
// it waits for the closing key, or its input ends early; afterwards the pane
// must be as it was: the same terminal settings (stty -g), the normal screen,
// the cursor shown, keypad, mouse, wrap and scroll region as before, plain
// attributes, and a shell that answers.
#include <gtest/gtest.h>

#include "tests/support/shell.h"
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using testsupport::haveTmux;
using testsupport::quote;
using testsupport::readBytes;
using testsupport::shell;

const std::string Kolvex = KOLVEX_BIN;

// The pane's terminal state as tmux keeps it.
const std::string PaneModes =
    "alt=#{alternate_on} cursor=#{cursor_flag} insert=#{insert_flag} keypad=#{keypad_flag} "
    "keypad_cursor=#{keypad_cursor_flag} mouse=#{mouse_any_flag} wrap=#{wrap_flag} origin=#{origin_flag} "
    "scroll=#{scroll_region_upper}-#{scroll_region_lower}";

// The pane runs dash: bash puts back the terminal settings it saved before a
// command, which would hide a program that left its own behind.
class Pane {
public:
    Pane() {
        char tmpl[] = "/tmp/kolvex-robust-XXXXXX";
        dir = mkdtemp(tmpl);
        socket_ = "kolvex-robust-" + std::to_string(getpid()) + "-" + std::to_string(counter_++);
        tmux("new-session -d -x 80 -y 25 -s t -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 -e " + quote("PS1=$ ") + " -c " +
             quote(dir.string()) + " 'exec dash'");
        waitForText("$", 10s);
    }
    ~Pane() {
        tmux("kill-server");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::string tmux(const std::string& args) const {
        return shell("LANG=C.UTF-8 tmux -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null");
    }
    void run(const std::string& line) const { tmux("send-keys -t t -l " + quote(line) + " \\; send-keys -t t Enter"); }
    void key(const std::string& name) const { tmux("send-keys -t t " + name); }
    // With attributes as escape sequences (capture-pane -e): a line in
    // plain attributes comes without any.
    std::vector<std::string> screen(bool escapes = false) const {
        std::vector<std::string> lines;
        std::istringstream in(tmux(std::string("capture-pane -p ") + (escapes ? "-e " : "") + "-t t"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string modes() const {
        std::string s = tmux("display-message -p -t t " + quote(PaneModes));
        while (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    bool waitFor(const std::function<bool(const std::vector<std::string>&)>& done, std::chrono::seconds limit,
                 bool escapes = false) const {
        auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (done(screen(escapes))) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(100ms);
        }
    }
    bool waitForText(const std::string& text, std::chrono::seconds limit) const {
        return waitFor(
            [&](const std::vector<std::string>& s) {
                for (const std::string& line : s)
                    if (line.find(text) != std::string::npos) return true;
                return false;
            },
            limit);
    }
    bool waitForLine(const std::string& line, std::chrono::seconds limit, bool escapes = false) const {
        return waitFor(
            [&](const std::vector<std::string>& s) {
                for (const std::string& l : s)
                    if (l == line) return true;
                return false;
            },
            limit, escapes);
    }
    // The status the command line printed as "rc=N", or -1.
    int exitStatus(std::chrono::seconds limit) const {
        int rc = -1;
        waitFor(
            [&](const std::vector<std::string>& s) {
                for (const std::string& line : s)
                    if (testsupport::statusLine(line, &rc)) return true;
                return false;
            },
            limit);
        return rc;
    }
    // The terminal's settings as the shell's commands get them.
    std::string terminalSettings(const std::string& file) const {
        run("clear; stty -g > " + file + "; echo saved-$((6*7))");
        if (!waitForLine("saved-42", 10s)) return "(stty did not answer)";
        return readBytes(dir / file);
    }

    fs::path dir;

private:
    std::string socket_;
    static inline int counter_ = 0;
};

class TerminalBack : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
        settings_ = pane.terminalSettings("before.stty");
        ASSERT_NE(settings_, "(stty did not answer)");
        modes_ = pane.modes();
        ASSERT_NE(modes_.find("alt=0 cursor=1"), std::string::npos) << modes_;
    }

    // Kolvex started so that its process id lands in kolvex.pid.
    void startKolvex() {
        pane.run("clear; sh -c 'echo $$ > kolvex.pid; exec " + Kolvex + "'; echo rc=$?");
        ASSERT_TRUE(pane.waitForText("Press ESC to BYPASS", 15s)) << dump();
        pid_ = std::atoi(readBytes(pane.dir / "kolvex.pid").c_str());
        ASSERT_GT(pid_, 0);
    }

    // The pane as it was before Kolvex ran, and a shell that answers in
    // plain attributes.
    void expectTerminalBack() {
        EXPECT_EQ(pane.modes(), modes_);
        EXPECT_EQ(pane.terminalSettings("after.stty"), settings_);
        pane.run("clear; echo ok-$((6*7))");
        EXPECT_TRUE(pane.waitForLine("ok-42", 10s, true)) << dump();
        if (pid_ > 0) {
            EXPECT_NE(kill(pid_, 0), 0) << "Kolvex is still running";
        }
    }

    std::string dump() const {
        std::string s;
        for (const std::string& line : pane.screen()) s += line + "\n";
        return s;
    }

    Pane pane;
    std::string settings_, modes_;
    pid_t pid_ = 0;
};

TEST_F(TerminalBack, SignalWhileTheTestsRun) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        startKolvex();
        pane.key("Escape");
        ASSERT_TRUE(pane.waitForText("\u2552\u2550\u2550", 10s)) << dump();
        // The tests take seconds; the panel has just been drawn.
        ASSERT_FALSE(pane.waitForText("Press any key", 0s)) << "the tests were over before the signal";
        ASSERT_EQ(kill(pid_, sig), 0);
        EXPECT_EQ(pane.exitStatus(10s), 128 + sig) << dump();
        expectTerminalBack();
    }
}

TEST_F(TerminalBack, SignalAtTheClosingKey) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        startKolvex();
        pane.key("Escape");
        ASSERT_TRUE(pane.waitForText("Press any key to continue", 120s)) << dump();
        ASSERT_EQ(kill(pid_, sig), 0);
        EXPECT_EQ(pane.exitStatus(10s), 128 + sig) << dump();
        EXPECT_FALSE(pane.waitForText("termination", 0s));
        expectTerminalBack();
    }
}

// Keys from a pipe or a file that ends early while Kolvex draws on the
// terminal: in the title editor, at the closing key, and no keys at all.
// The run stops, neither hanging (timeout's 124) nor ending as a normal run.
TEST_F(TerminalBack, InputEndsEarly) {
    const struct {
        const char* what;
        std::string keys;
    } cases[] = {
        {"in the title editor", "printf 'abc' |"},
        {"at the closing key", "printf '\\033' |"},
        {"no input at all", "</dev/null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string command = "timeout --foreground 120 " + Kolvex;
        pane.run("clear; " + (c.keys.back() == '|' ? c.keys + " " + command : command + " " + c.keys) + "; echo rc=$?");
        int rc = pane.exitStatus(130s);
        EXPECT_NE(rc, -1) << dump();
        EXPECT_NE(rc, 0);
        EXPECT_NE(rc, 124) << "Kolvex hung at the end of its input";
        EXPECT_TRUE(pane.waitForText("standard input ended", 0s)) << dump();
        expectTerminalBack();
    }
}

}  // namespace
