// Nothing lost by the host Kolvex without a terminal: a signal while it
// writes its record leaves the whole record, one while the disk tests run
// leaves no test file, and two runs at once in one folder leave two whole
// records, many times over. The writes are slowed with strace's fault
// injection, so that a signal falls where it is meant to.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/shell.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using testsupport::quote;
using testsupport::readBytes;
using testsupport::shell;

const std::string Kolvex = KOLVEX_BIN;

// A shell command started in `dir`, not waited for.
pid_t spawn(const std::string& command, const fs::path& dir) {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The exit status of a process started by spawn; -1 when it did not exit.
int waitFor(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The first child of a process (the program strace runs), or 0 within 10 s.
pid_t childOf(pid_t parent) {
    const std::string children = "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    for (int i = 0; i < 1000; ++i) {
        pid_t child = std::atoi(readBytes(children).c_str());
        if (child > 0) return child;
        std::this_thread::sleep_for(10ms);
    }
    return 0;
}

// Polls `ready` every millisecond for up to `limit`.
bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (ready()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return ready();
}

uintmax_t sizeOf(const fs::path& file) {
    std::error_code ec;
    uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

// strace can run a program under its fault injection here (it is installed
// and tracing is allowed).
bool haveStrace() {
    int status = -1;
    shell("strace -qq -o /dev/null -e trace=write -e inject=write:delay_enter=1 true 2>/dev/null", &status);
    return status == 0;
}

// The records of a report file, each checked whole: a title record (the
// title row's cells, CR LF CR LF), 25 rows of 80 characters each closed by
// CR LF, and one more CR LF. Gives the titles in the file's order; a record
// that is not whole fails the test, naming its offset.
std::vector<std::string> wholeRecords(const std::string& bytes) {
    std::vector<std::string> titles;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t titleEnd = bytes.find("\r\n\r\n", at);
        if (titleEnd == std::string::npos || bytes.compare(at, 2, "? ") != 0) {
            ADD_FAILURE() << "no title record at offset " << at;
            return titles;
        }
        const size_t rows = titleEnd + 4;
        if (bytes.size() < rows + 2052) {
            ADD_FAILURE() << "the record at offset " << at << " ends after " << bytes.size() - rows << " of 2052 bytes";
            return titles;
        }
        // Each row's line end, then the record's last one.
        for (int row = 0; row <= 25; ++row) {
            const size_t end = row < 25 ? rows + 82 * row + 80 : rows + 2050;
            if (bytes.compare(end, 2, "\r\n") != 0) {
                ADD_FAILURE() << "the record at offset " << at << " has no line end at offset " << end;
                return titles;
            }
        }
        titles.push_back(bytes.substr(at + 2, titleEnd - at - 2));
        at = rows + 2052;
    }
    return titles;
}

class Records : public ::testing::Test {
protected:
    testsupport::ScratchDir dir{"kolvex-records"};
};

// A signal while the record is being written (each write slowed by 1 ms,
// so the record takes seconds): the run ends with 128 + the signal once the
// record is whole; the earlier record stays as it was.
TEST_F(Records, ASignalDuringTheRecordLeavesItWhole) {
    if (!haveStrace()) GTEST_SKIP() << "strace cannot trace here";
    const std::string earlier = "an earlier record\r\n";
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        dir.clear();
        testsupport::writeBytes(dir / "KOLVEX.RPT", earlier);
        ASSERT_EQ(mkfifo((dir / "keys").c_str(), 0600), 0);
        pid_t strace = spawn("exec strace -qq -o /dev/null -e trace=write -e inject=write:delay_enter=1000 " +
                                 quote(Kolvex) + " < keys > out.txt 2> err.txt",
                             dir.path());
        // The keys stay open: the run waits at its closing key unless ended.
        const int keys = ::open((dir / "keys").c_str(), O_RDWR);
        ASSERT_GE(keys, 0);
        ASSERT_EQ(::write(keys, "Record\r", 7), 7);
        pid_t kolvex = childOf(strace);
        ASSERT_GT(kolvex, 0);
        const fs::path report = dir / "KOLVEX.RPT";
        ASSERT_TRUE(waitUntil([&] { return sizeOf(report) > earlier.size(); }, 60s)) << "no record was begun";
        const uintmax_t atSignal = sizeOf(report);
        ASSERT_EQ(kill(kolvex, sig), 0);
        EXPECT_EQ(waitFor(strace), 128 + sig);
        ::close(keys);
        const std::string title = "? Record \r\n\r\n";
        EXPECT_LT(atSignal, earlier.size() + title.size() + 2052) << "the record was whole before the signal";
        const std::string bytes = readBytes(report);
        ASSERT_EQ(bytes.size(), earlier.size() + title.size() + 2052);
        EXPECT_EQ(bytes.substr(0, earlier.size()), earlier);
        EXPECT_EQ(wholeRecords(bytes.substr(earlier.size())), std::vector<std::string>{"Record "});
        EXPECT_NE(readBytes(dir / "err.txt").find("finished."), std::string::npos) << readBytes(dir / "err.txt");
    }
}

// A signal while the disk tests run: the test file goes with the run; the
// lines filled so far stay on standard output.
TEST_F(Records, ASignalDuringTheDiskTestsLeavesNoTestFile) {
    if (!haveStrace()) GTEST_SKIP() << "strace cannot trace here";
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        dir.clear();
        testsupport::writeBytes(dir / "keys", "\x1B ");  // no report, and the closing key
        pid_t strace = spawn("exec strace -qq -o /dev/null -e trace=write -e inject=write:delay_enter=5000 " +
                                 quote(Kolvex) + " < keys > out.txt 2> err.txt",
                             dir.path());
        const fs::path testFile = dir / "$KX10B$";
        ASSERT_TRUE(waitUntil([&] { return fs::exists(testFile); }, 60s)) << "no test file was made";
        pid_t kolvex = childOf(strace);
        ASSERT_GT(kolvex, 0);
        ASSERT_EQ(kill(kolvex, sig), 0);
        EXPECT_EQ(waitFor(strace), 128 + sig);
        EXPECT_FALSE(fs::exists(testFile));
        EXPECT_EQ(readBytes(dir / "out.txt").find("termination"), std::string::npos);
    }
}

// Two runs at once in one folder, each with a test drive of its own, many
// times: every run ends with 0 and the report holds every run's record,
// whole. Half the pairs start in a folder without a report, so that both
// runs of a pair may find none. KOLVEX_PAIRS sets how many pairs of each
// kind (5 unless set; 50 for the evidence of the README).
TEST_F(Records, TwoRunsAtOnceLeaveTwoWholeRecords) {
    const char* asked = std::getenv("KOLVEX_PAIRS");
    const int pairs = asked ? std::atoi(asked) : 5;
    ASSERT_GT(pairs, 0);
    for (bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "each pair in a new folder" : "all pairs in one folder");
        dir.clear();
        std::multiset<std::string> expected, found;
        for (int pair = 0; pair < pairs; ++pair) {
            const fs::path folder = fresh ? dir / ("pair" + std::to_string(pair)) : dir.path();
            fs::create_directories(folder / "a");
            fs::create_directories(folder / "b");
            std::vector<pid_t> runs;
            for (const char* run : {"a", "b"}) {
                const std::string title = "Pair " + std::to_string(pair) + run;
                expected.insert(title + " ");
                runs.push_back(spawn("printf '%s\\r x' " + quote(title) + " | DOS_DRIVE_D=" + quote((folder / run).string()) +
                                         " timeout 120 " + quote(Kolvex) + " d > /dev/null 2>&1",
                                     folder));
            }
            for (pid_t run : runs) EXPECT_EQ(waitFor(run), 0) << "pair " << pair;
            if (fresh)
                for (const std::string& title : wholeRecords(readBytes(folder / "KOLVEX.RPT"))) found.insert(title);
        }
        if (!fresh)
            for (const std::string& title : wholeRecords(readBytes(dir / "KOLVEX.RPT"))) found.insert(title);
        EXPECT_EQ(found, expected);
        std::printf("%s: %d pairs at once, %zu whole records of %zu runs\n", fresh ? "new folders" : "one folder", pairs,
                    found.size(), expected.size());
    }
}

}  // namespace
