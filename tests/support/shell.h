// Small helpers for tests that drive programs through a shell (tmux panes,
// pipes): quoting, running a command, reading its status line.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <string>

namespace testsupport {

// The text as one single-quoted shell word.
inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a shell command, gives its standard output and exit status (-1 when
// it did not run or did not exit).
inline std::string shell(const std::string& command, int* status = nullptr) {
    if (status) *status = -1;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return {};
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    int rc = pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

inline bool haveTmux() {
    int status = 0;
    shell("command -v tmux >/dev/null 2>&1", &status);
    return status == 0;
}

// A row reading "rc=N", as "echo rc=$?" prints it, gives N. Digits must
// follow: the typed command itself can wrap onto a row that starts "rc=$?".
inline bool statusLine(const std::string& line, int* rc) {
    if (line.rfind("rc=", 0) != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9') return false;
    *rc = std::atoi(line.c_str() + 3);
    return true;
}

}  // namespace testsupport
