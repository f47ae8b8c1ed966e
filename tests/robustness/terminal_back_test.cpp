// The terminal is always given back: the host Kolvex in a tmux pane (a
// private server) is ended by SIGTERM or SIGHUP while its tests run and while
// it waits for the closing key, or its input ends early; afterwards the pane
// must be as it was: the same terminal settings (stty -g), the normal screen,
// the cursor shown, keypad, mouse, wrap and scroll region as before, plain
// attributes, and a shell that answers.
#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/shell.h"
#include "tests/support/tmux_pane.h"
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
class Pane : public testsupport::TmuxPane {
public:
    Pane() : TmuxPane("kolvex-robust", 80, 25, "exec dash", "-e " + quote("PS1=$ ")) { waitForText("$", 10s); }
    std::string modes() const { return show(PaneModes); }
    // The terminal's settings as the shell's commands get them.
    std::string terminalSettings(const std::string& file) const {
        run("clear; stty -g > " + file + "; echo saved-$((6*7))");
        if (!waitForLine("saved-42", 10s)) return "(stty did not answer)";
        return readBytes(dir / file);
    }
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
        EXPECT_TRUE(pane.waitForText("Standard input ended before kolvex finished", 0s)) << dump();
        expectTerminalBack();
    }
}

}  // namespace
