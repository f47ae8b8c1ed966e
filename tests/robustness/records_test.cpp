// Nothing lost by the host Kolvex without a terminal: a signal while it
// writes its record leaves the whole record, one while the disk tests run
// leaves no test file, two runs at once in one folder leave two whole
// records, many times over, and twenty at once on one test folder take
// turns (or, where it cannot be locked, say truly why they failed). The writes are slowed with strace's fault
// injection, so that a signal falls where it is meant to.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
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

// The exit status in a wait status; -1 when the process did not exit.
int exitStatus(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1; }

// The exit status of a process started by spawn; -1 when it did not exit.
int waitFor(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return exitStatus(status);
}

// How a process ended, for a failure's message.
std::string howItEnded(int waitStatus) {
    if (WIFEXITED(waitStatus)) return "exited with " + std::to_string(WEXITSTATUS(waitStatus));
    if (WIFSIGNALED(waitStatus)) return std::string("killed by ") + strsignal(WTERMSIG(waitStatus));
    return "status " + std::to_string(waitStatus);
}

// The children of a process, in the kernel's order.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    std::istringstream list(readBytes("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children"));
    for (pid_t child; list >> child;) children.push_back(child);
    return children;
}

// The child of strace that runs Kolvex, or 0 when none does within `limit`.
// Not merely strace's first child: strace forks short-lived children of its
// own to probe what ptrace can do before it starts the traced program.
pid_t kolvexUnder(pid_t strace, std::chrono::milliseconds limit = 10s) {
    for (auto end = std::chrono::steady_clock::now() + limit;; std::this_thread::sleep_for(10ms)) {
        for (pid_t child : childrenOf(strace)) {
            std::error_code error;
            if (fs::equivalent("/proc/" + std::to_string(child) + "/exe", Kolvex, error)) return child;
        }
        if (std::chrono::steady_clock::now() >= end) return 0;
    }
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

// Kolvex started in `dir` under strace with `tracing` (its options), its
// standard input from `input`, its output in out.txt and err.txt. Whichever
// way the test leaves it (a failed ASSERT returns early) the run ends with
// the object: the keys it holds are closed, strace and Kolvex are killed
// if they still run and strace is reaped, so that no run outlives its test;
// when the test failed while the run was under way, how strace ended and
// what Kolvex printed go to standard error.
class TracedKolvex {
public:
    TracedKolvex(const std::string& tracing, const std::string& input, const fs::path& dir)
        : dir_(dir),
          failuresBefore_(failures()),
          strace_(spawn("exec strace -qq -o /dev/null " + tracing + " " + quote(Kolvex) + " " + input +
                            " > out.txt 2> err.txt",
                        dir)) {}
    ~TracedKolvex() {
        if (keys_ >= 0) ::close(keys_);
        if (!reaped_) {
            // Kolvex first, while strace has not reaped it (so the number
            // is still Kolvex's): strace leaves its child running if it is
            // killed itself.
            const std::vector<pid_t> children = childrenOf(strace_);
            if (kolvex_ > 0 && std::find(children.begin(), children.end(), kolvex_) != children.end())
                ::kill(kolvex_, SIGKILL);
            ::kill(strace_, SIGKILL);
            reap();
        }
        if (failures() == failuresBefore_) return;
        std::fprintf(stderr, "strace (Kolvex's pid %d): %s\nout.txt:\n%s\nerr.txt:\n%s\n", kolvex_,
                     reaped_ ? howItEnded(status_).c_str() : "not reaped", readBytes(dir_ / "out.txt").c_str(),
                     readBytes(dir_ / "err.txt").c_str());
    }
    TracedKolvex(const TracedKolvex&) = delete;
    TracedKolvex& operator=(const TracedKolvex&) = delete;

    // A descriptor the run's input needs open (the write end of its keys),
    // closed with the run.
    void holdKeys(int fd) { keys_ = fd; }
    void releaseKeys() {
        if (keys_ >= 0) ::close(keys_);
        keys_ = -1;
    }
    // Kolvex's process, strace's child; 0 when none came within 10 s.
    pid_t kolvex() {
        if (kolvex_ == 0) kolvex_ = kolvexUnder(strace_);
        return kolvex_;
    }
    // strace's exit status (Kolvex's own) once it ends; -1 when it did not exit.
    int exitStatus() {
        reap();
        return reaped_ ? ::exitStatus(status_) : -1;
    }

private:
    static int failures() {
        const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
        int failed = 0;
        for (int i = 0; i < result->total_part_count(); ++i) failed += result->GetTestPartResult(i).failed();
        return failed;
    }
    void reap() {
        if (reaped_) return;
        reaped_ = waitpid(strace_, &status_, 0) == strace_;
    }

    const fs::path dir_;
    const int failuresBefore_;
    const pid_t strace_;
    pid_t kolvex_ = 0;
    int keys_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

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
        TracedKolvex run("-e trace=write -e inject=write:delay_enter=1000", "< keys", dir.path());
        // The keys stay open: the run waits at its closing key unless ended.
        const int keys = ::open((dir / "keys").c_str(), O_RDWR);
        ASSERT_GE(keys, 0);
        run.holdKeys(keys);
        ASSERT_EQ(::write(keys, "Record\r", 7), 7);
        const pid_t kolvex = run.kolvex();
        ASSERT_GT(kolvex, 0);
        const fs::path report = dir / "KOLVEX.RPT";
        ASSERT_TRUE(waitUntil([&] { return sizeOf(report) > earlier.size(); }, 60s)) << "no record was begun";
        const uintmax_t atSignal = sizeOf(report);
        ASSERT_EQ(kill(kolvex, sig), 0) << strerror(errno);
        EXPECT_EQ(run.exitStatus(), 128 + sig);
        run.releaseKeys();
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
        TracedKolvex run("-e trace=write -e inject=write:delay_enter=5000", "< keys", dir.path());
        const fs::path testFile = dir / "$KX10B$";
        ASSERT_TRUE(waitUntil([&] { return fs::exists(testFile); }, 60s)) << "no test file was made";
        const pid_t kolvex = run.kolvex();
        ASSERT_GT(kolvex, 0);
        ASSERT_EQ(kill(kolvex, sig), 0) << strerror(errno);
        EXPECT_EQ(run.exitStatus(), 128 + sig);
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

// The standard error of a run that ended with 0, as lines: at most one
// line saying that it waited for another run on its test folder, which
// names that folder, and at most the notice of a one-tick line.
void expectOnlyNotices(const std::string& err, const fs::path& folder, int run) {
    const std::string waited = "kolvex: another kolvex runs on the test folder " + fs::canonical(folder).string() +
                               ": this run waits until that one has finished its tests";
    const std::string oneTick = "kolvex: a transfer line ended within one tick (55 ms); see kolvex --precise";
    std::istringstream lines(err);
    int waits = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line == waited) ++waits;
        else EXPECT_EQ(line, oneTick) << "run " << run;
    }
    EXPECT_LE(waits, 1) << "run " << run;
}

// `runs` runs of Kolvex at once in `dir` (its test drive and its report's
// folder), titled "Run N"; gives their exit statuses, their standard error
// in errN.txt.
std::vector<int> runAtOnce(const fs::path& dir, int runs) {
    std::vector<pid_t> started;
    for (int run = 0; run < runs; ++run)
        started.push_back(spawn("printf 'Run %d\\r x' " + std::to_string(run) + " | timeout 280 " + quote(Kolvex) +
                                    " > out" + std::to_string(run) + ".txt 2> err" + std::to_string(run) + ".txt",
                                dir));
    std::vector<int> statuses;
    for (pid_t run : started) statuses.push_back(waitFor(run));
    return statuses;
}

// Twenty runs at once on one folder, its test drive and its report's: they
// take turns on the folder, so that every one ends with 0 and appends a
// whole record; a run that waited says so once. No test file and no lock
// is left.
TEST_F(Records, TwentyRunsAtOnceOnOneFolderTakeTurns) {
    constexpr int Runs = 20;
    const std::vector<int> statuses = runAtOnce(dir.path(), Runs);
    std::multiset<std::string> expected;
    int waited = 0;
    for (int run = 0; run < Runs; ++run) {
        expected.insert("Run " + std::to_string(run) + " ");
        const std::string err = readBytes(dir / ("err" + std::to_string(run) + ".txt"));
        EXPECT_EQ(statuses[run], 0) << "run " << run << ": " << err;
        expectOnlyNotices(err, dir.path(), run);
        waited += err.find("another kolvex") != std::string::npos;
    }
    const std::vector<std::string> titles = wholeRecords(readBytes(dir / "KOLVEX.RPT"));
    EXPECT_EQ(std::multiset<std::string>(titles.begin(), titles.end()), expected);
    EXPECT_FALSE(fs::exists(dir / "$KX10B$"));
    EXPECT_FALSE(fs::exists(dir / ".KOLVEX-TEST.LOCK"));
    EXPECT_GT(waited, 0) << "no run met another";
    std::printf("%d runs at once on one folder: %zu whole records, %d runs waited\n", Runs, titles.size(), waited);
}

// Where the folder cannot be locked (the lock's name is taken by a
// folder, as a file system without locks would leave it), twenty runs at
// once meet: each that ended with 0 has its whole record, and each other
// says what really happened (another run removed or made its test file, or
// changed it under its read), never a read-only file or folder, nor a link.
TEST_F(Records, TwentyRunsAtOnceWithoutTheLockSayWhatHappened) {
    constexpr int Runs = 20;
    fs::create_directory(dir / ".KOLVEX-TEST.LOCK");
    const std::vector<int> statuses = runAtOnce(dir.path(), Runs);
    const std::string testFile = (dir / "$KX10B$").string();
    const std::map<int, std::vector<std::string>> trueSentences = {
        {2, {testFile + " disappeared while kolvex was using it: another program removed it (often a second Kolvex "
                        "testing the same drive); run one copy at a time on a drive."}},
        {5, {testFile + " appeared just as kolvex went to create it: another program made it at that moment, and "
                        "kolvex writes over no file that another program has just made; run kolvex again once that "
                        "program is done.",
             testFile + " went just as kolvex went to write it: another program removed it at that moment; run kolvex "
                        "again once that program is done."}},
        {109, {testFile + " read back shorter than it was written: another program changed it (perhaps a second "
                          "Kolvex testing the same drive)."}},
    };
    std::multiset<std::string> ended0;
    for (int run = 0; run < Runs; ++run) {
        const std::string err = readBytes(dir / ("err" + std::to_string(run) + ".txt"));
        SCOPED_TRACE("run " + std::to_string(run) + ": " + err);
        if (statuses[run] == 0) {
            ended0.insert("Run " + std::to_string(run) + " ");
            continue;
        }
        auto sentences = trueSentences.find(statuses[run]);
        ASSERT_NE(sentences, trueSentences.end());
        const std::string last = err.substr(err.rfind('\n', err.size() - 2) + 1);
        EXPECT_NE(std::find(sentences->second.begin(), sentences->second.end(), last.substr(0, last.size() - 1)),
                  sentences->second.end());
        EXPECT_EQ(err.find("read-only"), std::string::npos);
        EXPECT_EQ(err.find("link"), std::string::npos);
    }
    const std::vector<std::string> titles = wholeRecords(readBytes(dir / "KOLVEX.RPT"));
    EXPECT_EQ(std::multiset<std::string>(titles.begin(), titles.end()), ended0);
    std::printf("%d runs at once on one folder, unlocked: %zu ended with 0, each with its whole record\n", Runs,
                ended0.size());
}

// A run holds its test folder from its start (here at its title) to its
// closing key: a second run on the folder waits, saying so, while the
// first waits for its title, and runs to its end while the first waits
// for its closing key.
TEST_F(Records, ARunHoldsItsTestFolderFromItsStartToItsClosingKey) {
    ASSERT_EQ(mkfifo((dir / "keys").c_str(), 0600), 0);
    const pid_t first = spawn("timeout 120 " + quote(Kolvex) + " < keys > out1.txt 2> err1.txt", dir.path());
    const int keys = ::open((dir / "keys").c_str(), O_WRONLY);
    ASSERT_GE(keys, 0);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(dir / ".KOLVEX-TEST.LOCK"); }, 10s));
    const pid_t second = spawn("printf 'Second\\r x' | timeout 120 " + quote(Kolvex) + " > out2.txt 2> err2.txt", dir.path());
    EXPECT_TRUE(waitUntil([&] { return !readBytes(dir / "err2.txt").empty(); }, 10s));
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(fs::exists(dir / "KOLVEX.RPT")) << "the second run did not wait";
    EXPECT_EQ(waitpid(second, nullptr, WNOHANG), 0);
    // The first run's title: it runs its tests, appends its record and
    // waits for its closing key, which is not yet given.
    ASSERT_EQ(::write(keys, "First\r", 6), 6);
    EXPECT_EQ(waitFor(second), 0) << readBytes(dir / "err2.txt");
    EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first run ended before its closing key";
    ASSERT_EQ(::write(keys, "x", 1), 1);
    ::close(keys);
    EXPECT_EQ(waitFor(first), 0);
    const std::string err2 = readBytes(dir / "err2.txt");
    EXPECT_EQ(err2.substr(0, err2.find('\n')),
              "kolvex: another kolvex runs on the test folder " + fs::canonical(dir.path()).string() +
                  ": this run waits until that one has finished its tests");
    expectOnlyNotices(readBytes(dir / "err2.txt"), dir.path(), 2);
    EXPECT_EQ(wholeRecords(readBytes(dir / "KOLVEX.RPT")), (std::vector<std::string>{"First ", "Second "}));
    EXPECT_FALSE(fs::exists(dir / ".KOLVEX-TEST.LOCK"));
}

}  // namespace
