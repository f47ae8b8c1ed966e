// Tests of what file permissions refuse, which refuse root nothing.
#pragma once

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace testsupport {

// Runs `body` as the unprivileged user 65534 when the tests run as root,
// in a child process whose failures are its own and make it exit 1: only a
// user bound by the permissions shows what they refuse. Otherwise runs
// `body` as it is.
inline void asUnprivileged(const std::function<void()>& body) {
    if (geteuid() != 0) {
        body();
        return;
    }
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            _exit(2);
        body();
        std::fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const char* how = !WIFEXITED(status)           ? "killed"
                      : WEXITSTATUS(status) == 2 ? "could not become the user"
                                                 : "failed (see above)";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "as user 65534: " << how;
}

}  // namespace testsupport
