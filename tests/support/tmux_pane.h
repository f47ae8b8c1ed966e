// A tmux pane for end-to-end tests: a temporary directory and a tmux server
// of its own with one pane of a given size running a shell there; keys typed
// into it, its screen read back, bounded waits for what it shows.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/shell.h"

namespace testsupport {

class TmuxPane {
public:
    // shell is the pane's command; options go to new-session (e.g. more -e).
    TmuxPane(const std::string& name, int width, int height, const std::string& shellCommand,
             const std::string& options = "") {
        std::string tmpl = "/tmp/" + name + "-XXXXXX";
        dir = mkdtemp(tmpl.data());
        socket_ = name + "-" + std::to_string(getpid()) + "-" + std::to_string(counter_++);
        tmux("new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) +
             " -s t -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 " + options + " -c " + quote(dir.string()) + " " +
             quote(shellCommand));
    }
    ~TmuxPane() {
        tmux("kill-server");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    std::string tmux(const std::string& args, int* status = nullptr) const {
        return shell("LANG=C.UTF-8 tmux -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null", status);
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

    std::filesystem::path dir;

private:
    std::string socket_;
    static inline int counter_ = 0;
};

}  // namespace testsupport
