// Appends by two programs at once, each on a virtual PC of its own, and the
// stop a signal's thread makes: an open for writing waits while another
// program appends in that folder, from its open through its close, so that
// DOS's open, seek to the end and write leave whole records.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/pc.h"
#include "platform/virtual/programs.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Long enough for a call that does not wait to have come back many times.
constexpr auto Waited = 300ms;

// The append of Kolvex and Kolsnap: open for reading and writing and move to
// the end, or create when there is no file; then write and close.
uint16_t openForAppend(const char* name) {
    pc::DosResult opened = pc::dosOpen(name, pc::OpenAccess::ReadWrite);
    if (!opened.carry) {
        EXPECT_FALSE(pc::dosSeek(opened.ax, pc::SeekFrom::End, 0).carry);
        return opened.ax;
    }
    EXPECT_TRUE(opened.failedWith(pc::DosError::FileNotFound));
    pc::DosResult created = pc::dosCreate(name, pc::FileAttribute::Normal);
    EXPECT_FALSE(created.carry);
    return created.ax;
}

void write(uint16_t handle, const std::string& bytes) {
    EXPECT_EQ(pc::dosWrite(handle, bytes.data(), static_cast<uint16_t>(bytes.size())).ax, bytes.size());
}

class Appends : public ::testing::Test {
protected:
    // A program of its own on a PC of its own whose C: is the folder, on a
    // thread of its own, that appends record to the file `name`.
    std::future<void> second(std::atomic<bool>& opened, const std::string& record, std::string name = "REPORT.TXT") {
        return std::async(std::launch::async, [this, &opened, record, name] {
            vpc::Config config;
            config.drives['C'] = folder.path();
            vpc::VirtualPc pc(config);
            vpc::run(pc, "", [&] {
                uint16_t handle = openForAppend(name.c_str());
                opened = true;
                write(handle, record);
                pc::dosClose(handle);
            });
        });
    }
    // In the first program: its append opened, and the second program
    // started and seen to wait for it.
    uint16_t openWhileTheSecondWaits(std::atomic<bool>& opened, std::future<void>& other) {
        uint16_t handle = openForAppend("REPORT.TXT");
        other = second(opened, "second;");
        std::this_thread::sleep_for(Waited);
        EXPECT_FALSE(opened) << "the second open came back during the first append";
        return handle;
    }
    vpc::VirtualPc& first() {
        config.drives['C'] = folder.path();
        pc = std::make_unique<vpc::VirtualPc>(config);
        return *pc;
    }

    testsupport::ScratchDir folder{"vpc_appends"};
    vpc::Config config;
    std::unique_ptr<vpc::VirtualPc> pc;
};

// Whether the file is there before or not, the second program's open waits
// for the first one's close and then appends after its record: the second
// create that would cut the first record is never made.
TEST_F(Appends, ASecondAppendWaitsForTheFirstsClose) {
    for (bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "the file was there" : "no file yet");
        folder.clear();
        if (existing) testsupport::writeBytes(folder / "REPORT.TXT", "old;");
        std::atomic<bool> opened{false};
        std::future<void> other;
        vpc::run(first(), "", [&] {
            uint16_t handle = openWhileTheSecondWaits(opened, other);
            write(handle, "first;");
            pc::dosClose(handle);
            other.wait();
        });
        EXPECT_TRUE(opened);
        EXPECT_EQ(testsupport::readBytes(folder / "REPORT.TXT"), std::string(existing ? "old;" : "") + "first;second;");
    }
}

// The lock goes with the record: at a write cut short (a full disk), and at
// the program's end with the file still open, as DOS closes it.
TEST_F(Appends, ACutRecordOrTheProgramsEndLetsTheNextAppendIn) {
    for (bool fullDisk : {true, false}) {
        SCOPED_TRACE(fullDisk ? "full disk" : "program ended");
        folder.clear();
        config.faults.driveRoom.clear();
        if (fullDisk) config.faults.driveRoom['C'] = 3;
        std::atomic<bool> opened{false};
        std::future<void> other;
        vpc::run(first(), "", [&] {
            uint16_t handle = openWhileTheSecondWaits(opened, other);
            if (fullDisk) {
                EXPECT_EQ(pc::dosWrite(handle, "first;", 6).ax, 3);
                other.wait();  // the file still open here
                EXPECT_TRUE(opened);
            }
            pc::dosExit(0);
        });
        other.wait();
        EXPECT_EQ(testsupport::readBytes(folder / "REPORT.TXT"), std::string(fullDisk ? "fir" : "") + "second;");
    }
}

// One program may append to two files of one folder at once; a read-only
// open takes no lock, so another program's reads go on meanwhile.
TEST_F(Appends, OneProgramsOwnAppendsAndReadsDoNotWait) {
    testsupport::writeBytes(folder / "READ.TXT", "r");
    vpc::run(first(), "", [&] {
        uint16_t a = openForAppend("A.TXT");
        uint16_t b = openForAppend("B.TXT");
        write(a, "a");
        write(b, "b");
        std::future<bool> reader = std::async(std::launch::async, [&] {
            vpc::Config other;
            other.drives['C'] = folder.path();
            vpc::VirtualPc readerPc(other);
            bool read = false;
            vpc::run(readerPc, "", [&] { read = !pc::dosOpen("READ.TXT", pc::OpenAccess::ReadOnly).carry; });
            return read;
        });
        ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
        EXPECT_TRUE(reader.get());
        pc::dosClose(a);
        pc::dosClose(b);
    });
    EXPECT_EQ(testsupport::readBytes(folder / "A.TXT"), "a");
    EXPECT_EQ(testsupport::readBytes(folder / "B.TXT"), "b");
}

// The stop for a signal waits while an append is under way and comes back
// at its close, with the files the program created and has not deleted.
TEST_F(Appends, StopWaitsForTheRecordAndNamesTheFilesCreated) {
    std::future<std::vector<vpc::CreatedFile>> stopped;
    vpc::VirtualPc& machine = first();
    vpc::run(machine, "", [&] {
        pc::dosClose(pc::dosCreate("GONE.TXT", 0).ax);
        pc::dosClose(pc::dosCreate("KEPT.TXT  ", 0).ax);
        EXPECT_FALSE(pc::dosDelete("GONE.TXT").carry);
        uint16_t handle = openForAppend("REPORT.TXT");
        write(handle, "half");
        stopped = std::async(std::launch::async, [&] { return machine.stopFileCalls(); });
        EXPECT_EQ(stopped.wait_for(Waited), std::future_status::timeout) << "the stop came during the record";
        write(handle, " and the rest");
        pc::dosClose(handle);
        ASSERT_EQ(stopped.wait_for(5s), std::future_status::ready);
    });
    const std::vector<vpc::CreatedFile> created = stopped.get();
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0].dosName, "KEPT.TXT  ");
    EXPECT_EQ(fs::canonical(created[0].host), fs::canonical(folder / "KEPT.TXT"));
    EXPECT_EQ(created[1].dosName, "REPORT.TXT");
    EXPECT_EQ(testsupport::readBytes(folder / "REPORT.TXT"), "half and the rest");
}

// Keys for a Kolvex run: the ones given, then the closing key, held back
// until the test lets it go.
struct HeldClosingKey : vpc::Devices {
    std::deque<int> keys;
    std::promise<void> waiting;  // set when the run waits for the closing key
    std::shared_future<void> letGo;
    int readKey() override {
        if (!keys.empty()) {
            const int key = keys.front();
            keys.pop_front();
            return key;
        }
        waiting.set_value();
        letGo.wait();
        return ' ';
    }
};

// The occurrence, among a titled run's calls of `function`, of its first
// call on the report from the report's open on (0 for none); the run leaves
// its record.
unsigned reportCallOccurrence(const fs::path& folder, uint8_t function) {
    vpc::Config config;
    config.drives['C'] = folder;
    config.keys = {'T', '\r', ' '};
    vpc::VirtualPc pc(config);
    vpc::runKolvex(pc, "");
    unsigned seen = 0;
    bool reportOpened = false;
    for (const vpc::FileCall& call : pc.records.fileCalls) {
        reportOpened = reportOpened || (call.function == 0x3D && call.path == "Kolvex.Rpt");
        if (call.function != function) continue;
        ++seen;
        if (reportOpened) return seen;
    }
    return 0;
}

// A report call that fails holds nothing while Kolvex waits for its closing
// key: the stop for a signal comes back at once and another program appends
// to the report, as after a record written. Without a lock left behind the
// run then ends with the failed call's code.
TEST_F(Appends, AFailedReportCallLetsTheStopAndTheNextAppendThroughAtTheClosingKey) {
    struct Case {
        const char* name;
        uint8_t function;
        uint16_t code;
        bool existing;  // a report there before the run
    };
    const Case cases[] = {
        {"seek to the end", 0x42, pc::DosError::InvalidFunction, true},
        {"first write", 0x40, pc::DosError::AccessDenied, true},
        {"close", 0x3E, pc::DosError::InvalidHandle, true},
        {"create after the open found none", 0x3C, pc::DosError::AccessDenied, false},
    };
    const std::string old = "old;";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto freshFolder = [&] {
            folder.clear();
            if (c.existing) testsupport::writeBytes(folder / "KOLVEX.RPT", old);
        };
        freshFolder();
        const unsigned occurrence = reportCallOccurrence(folder.path(), c.function);
        ASSERT_NE(occurrence, 0u) << "no such call on the report";
        freshFolder();
        HeldClosingKey keys;
        keys.keys = {'T', '\r'};
        std::promise<void> letGo;
        keys.letGo = letGo.get_future().share();
        config.devices = &keys;
        config.faults.calls = {{c.function, occurrence, c.code}};
        vpc::VirtualPc& machine = first();
        std::future<vpc::KolvexRun> run = std::async(std::launch::async, [&] { return vpc::runKolvex(machine, ""); });

        EXPECT_EQ(keys.waiting.get_future().wait_for(60s), std::future_status::ready) << "no closing key was awaited";
        std::atomic<bool> opened{false};
        std::future<void> other = second(opened, "second;", "KOLVEX.RPT");
        EXPECT_EQ(other.wait_for(5s), std::future_status::ready) << "the second append waited for the closing key";
        std::future<std::vector<vpc::CreatedFile>> stopped =
            std::async(std::launch::async, [&] { return machine.stopFileCalls(); });
        EXPECT_EQ(stopped.wait_for(5s), std::future_status::ready) << "the stop waited for the closing key";
        letGo.set_value();
        EXPECT_EQ(run.get().result.level, c.code);
        other.wait();
        stopped.wait();

        const std::string report = testsupport::readBytes(folder / "KOLVEX.RPT");
        const std::string before = c.existing ? old : "";
        // The record the close failed on is whole before the second's.
        const size_t record = c.function == 0x3E ? std::string("? T \r\n\r\n").size() + 2052 : 0;
        EXPECT_EQ(report.size(), before.size() + record + 7) << report;
        EXPECT_EQ(report.substr(0, before.size()), before);
        EXPECT_TRUE(report.ends_with("second;")) << report;
    }
}

}  // namespace
