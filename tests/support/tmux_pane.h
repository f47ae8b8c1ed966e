// A tmux pane for end-to-end tests: a temporary directory and a tmux server
// of its own with one pane of a given size running a shell there; keys typed
// into it, its screen read back, bounded waits for what it shows. A tmux
// command that fails throws with tmux's own message, so that a pane that did
// not start, or whose shell has gone, fails the test at once instead of
// showing up later as a wait that timed out.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/shell.h"

namespace testsupport {

class TmuxPane {
public:
    // shell is the pane's command; options go to new-session (e.g. more -e).
    TmuxPane(const std::string& name, int width, int height, const std::string& shellCommand,
             const std::string& options = "")
        : scratch_(name), dir(scratch_.path()) {
        socket_ = name + "-" + std::to_string(getpid()) + "-" + std::to_string(counter_++);
        // tmux's messages go to a file of their own, outside the pane's
        // directory, which the tests read.
        std::string errors = "/tmp/" + name + "-tmux-XXXXXX";
        int fd = mkstemp(errors.data());
        if (fd < 0) throw std::runtime_error("no file for tmux's messages: " + errors);
        close(fd);
        errors_ = errors;
        // Without tmux the tests skip themselves (haveTmux); the pane stays empty.
        if (!haveTmux()) return;
        started_ = true;
        try {
            tmux("new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) +
                 " -s t -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 " + options + " -c " + quote(dir.string()) + " " +
                 quote(shellCommand));
        } catch (...) {
            cleanUp();
            throw;
        }
    }
    ~TmuxPane() { cleanUp(); }
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    // With status, a failure is the caller's to handle; without, it throws.
    std::string tmux(const std::string& args, int* status = nullptr) const {
        if (!started_) {
            if (status) *status = -1;
            return {};
        }
        int rc = 0;
        std::string out =
            shell("LANG=C.UTF-8 tmux -L " + socket_ + " -f /dev/null " + args + " 2>" + quote(errors_.string()), &rc);
        if (status) {
            *status = rc;
        } else if (rc != 0) {
            std::string message = readBytes(errors_);
            while (!message.empty() && message.back() == '\n') message.pop_back();
            throw std::runtime_error("tmux " + args + " failed (exit status " + std::to_string(rc) +
                                     "): " + (message.empty() ? "no message" : message));
        }
        return out;
    }
    // Types a command line and Enter.
    void run(const std::string& line) const { tmux("send-keys -t t -l " + quote(line) + " \\; send-keys -t t Enter"); }
    void type(const std::string& text) const { tmux("send-keys -t t -l " + quote(text)); }
    void key(const std::string& name) const { tmux("send-keys -t t " + name); }
    // With escapes, attributes come as escape sequences (capture-pane -e): a
    // line in plain attributes comes without any.
    std::vector<std::string> screen(bool escapes = false) const {
        std::vector<std::string> lines;
        std::istringstream in(tmux(std::string("capture-pane -p ") + (escapes ? "-e " : "") + "-t t"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string show(const std::string& format) const {
        std::string s = tmux("display-message -p -t t " + quote(format));
        while (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }

    bool waitFor(const std::function<bool(const std::vector<std::string>&)>& done, std::chrono::seconds limit,
                 bool escapes = false) const {
        auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (done(screen(escapes))) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
    // The "rc=N" line that a test's command line prints after the program, or -1.
    int exitStatus(std::chrono::seconds limit) const {
        int rc = -1;
        waitFor(
            [&](const std::vector<std::string>& s) {
                for (const std::string& line : s)
                    if (statusLine(line, &rc)) return true;
                return false;
            },
            limit);
        return rc;
    }

private:
    ScratchDir scratch_;  // the pane's directory, removed after the server is gone

public:
    const std::filesystem::path dir;

private:
    void cleanUp() {
        int status = 0;
        if (started_) tmux("kill-server", &status);  // the server may be gone already
        std::error_code ec;
        std::filesystem::remove(errors_, ec);
    }

    std::string socket_;
    std::filesystem::path errors_;
    bool started_ = false;
    static inline int counter_ = 0;
};

}  // namespace testsupport
