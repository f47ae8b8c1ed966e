// The tmux pane of the end-to-end tests fails at once, with tmux's own
// message, when tmux does: not later as a wait that timed out.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/shell.h"
#include "tests/support/tmux_pane.h"

namespace {

using namespace std::chrono_literals;
using testsupport::haveTmux;
using testsupport::TmuxPane;

// The message of what the call threw, or "(nothing thrown)".
template <typename Call>
std::string thrown(Call call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

TEST(TmuxPane, StartsAndShowsItsShell) {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    TmuxPane pane("kolvex-pane", 40, 10, "exec sh");
    pane.run("echo up-$((6*7))");
    EXPECT_TRUE(pane.waitForText("up-42", 10s));
    EXPECT_TRUE(std::filesystem::is_directory(pane.dir));
}

TEST(TmuxPane, PaneThatCannotStartFailsWithTmuxMessage) {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    std::string message = thrown([] { TmuxPane pane("kolvex-pane", 0, 10, "exec sh"); });
    EXPECT_NE(message.find("tmux new-session"), std::string::npos) << message;
    EXPECT_NE(message.find("width too small"), std::string::npos) << message;
}

TEST(TmuxPane, PaneWhoseShellEndedFailsTheNextReadAtOnce) {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    TmuxPane pane("kolvex-pane", 40, 10, "exit 3");
    // The session ends with its command, and the server with it: the wait
    // must not run its 60 s out.
    auto start = std::chrono::steady_clock::now();
    std::string message = thrown([&] { pane.waitForText("never shown", 60s); });
    EXPECT_NE(message.find("tmux capture-pane"), std::string::npos) << message;
    // Read while the server is still going away, tmux says so instead.
    EXPECT_TRUE(message.find("no server running") != std::string::npos ||
                message.find("server exited unexpectedly") != std::string::npos)
        << message;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

}  // namespace
