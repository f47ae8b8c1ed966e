// DOS file services over host directories: names, paths, error codes and the
// fault plan.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include "platform/pc.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/support/files.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using pc::DosResult;

class VirtualFiles : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(base / "c" / "SUB");
        fs::create_directories(base / "d");
        fs::create_directories(base / "outside");
        config.drives['C'] = base / "c";
        config.drives['D'] = base / "d";
    }

    static void put(const fs::path& p, const std::string& bytes) { testsupport::writeBytes(p, bytes); }
    static std::string get(const fs::path& p) { return testsupport::readBytes(p); }
    // Runs body on a fresh PC with the fixture's configuration.
    template <typename Body>
    vpc::RunResult runOn(Body body) {
        pc = std::make_unique<vpc::VirtualPc>(config);
        return vpc::run(*pc, "", body);
    }

    testsupport::ScratchDir base{"vpc_files"};  // drives C and D, and a folder outside them
    vpc::Config config;
    std::unique_ptr<vpc::VirtualPc> pc;
};

// From position 2 of a 10-byte file: a seek to a position before the start
// succeeds and wraps to 32 bits (AX its low word), as on FreeDOS; one just
// past the end stays there. At a wrapped position a read finds the end and
// a write finds no room, so the host file keeps its 10 bytes.
TEST_F(VirtualFiles, SeekBeforeTheStartWraps) {
    const struct {
        uint8_t method;
        int32_t offset;
        uint16_t position;
    } cases[] = {{0, -1, 0xFFFF}, {1, -100, 0xFF9E}, {2, -20, 0xFFF6}, {2, -10, 0},
                 {1, -2, 0},      {2, 5, 15},        {0, 3, 3}};
    runOn([&] {
        DosResult h = pc::dosCreate("SEEK.TMP", 0);
        ASSERT_FALSE(h.carry);
        pc::dosWrite(h.ax, "0123456789", 10);
        for (const auto& c : cases) {
            SCOPED_TRACE(int(c.method) * 1000 + c.offset);
            pc::dosSeek(h.ax, 0, 2);
            const DosResult r = pc::dosSeek(h.ax, c.method, static_cast<uint32_t>(c.offset));
            EXPECT_FALSE(r.carry);
            EXPECT_EQ(r.ax, c.position);
            EXPECT_EQ(pc::dosSeek(h.ax, 1, 0).ax, c.position);
        }
        char buffer[4];
        pc::dosSeek(h.ax, 0, 0xFFFFFFFFu);
        EXPECT_EQ(pc::dosRead(h.ax, buffer, 4).ax, 0);
        const DosResult w = pc::dosWrite(h.ax, "ab", 2);
        EXPECT_FALSE(w.carry);
        EXPECT_EQ(w.ax, 0);
        pc::dosClose(h.ax);
        EXPECT_EQ(fs::file_size(base / "c" / "SEEK.TMP"), 10u);
    });
}

TEST_F(VirtualFiles, CreateWriteReadSeekDelete) {
    runOn([&] {
        DosResult h = pc::dosCreate("c:\\report.txt  ", 0);
        ASSERT_FALSE(h.carry);
        EXPECT_GE(h.ax, 5);
        EXPECT_EQ(pc::dosWrite(h.ax, "hello world", 11).ax, 11);
        DosResult end = pc::dosSeek(h.ax, 2, 0);
        EXPECT_FALSE(end.carry);
        EXPECT_EQ(end.ax, 11);
        EXPECT_EQ(pc::dosSeek(h.ax, 2, static_cast<uint32_t>(-5)).ax, 6);
        EXPECT_EQ(pc::dosSeek(h.ax, 1, 2).ax, 8);
        EXPECT_FALSE(pc::dosSeek(h.ax, 0, 0).carry);
        char buf[16] = {};
        DosResult r = pc::dosRead(h.ax, buf, sizeof buf);
        EXPECT_FALSE(r.carry);
        EXPECT_EQ(r.ax, 11);  // the end of the file comes first
        EXPECT_EQ(std::string(buf, 11), "hello world");
        EXPECT_EQ(pc::dosRead(h.ax, buf, 4).ax, 0);
        EXPECT_FALSE(pc::dosClose(h.ax).carry);
    });
    // Created in upper case, trailing blanks dropped.
    EXPECT_EQ(get(base / "c" / "REPORT.TXT"), "hello world");
    EXPECT_FALSE(fs::exists(base / "c" / "report.txt"));
    ASSERT_EQ(pc->records.fileCalls.size(), 9u);
    const vpc::FileCall& create = pc->records.fileCalls[0];
    EXPECT_EQ(create.function, 0x3C);
    EXPECT_EQ(create.path, "c:\\report.txt  ");
    EXPECT_FALSE(create.carry);
    const vpc::FileCall& seek = pc->records.fileCalls[2];
    EXPECT_EQ(seek.function, 0x42);
    EXPECT_EQ(seek.count, 2);  // the method
    EXPECT_EQ(seek.ax, 11);
    runOn([&] { EXPECT_FALSE(pc::dosDelete("REPORT.TXT").carry); });
    EXPECT_FALSE(fs::exists(base / "c" / "REPORT.TXT"));
}

TEST_F(VirtualFiles, NamesMatchExistingFilesIgnoringCase) {
    put(base / "c" / "SUB" / "Kolvex.Rpt", "old");
    runOn([&] {
        DosResult h = pc::dosOpen("\\sub\\KOLVEX.rpt", 2);
        ASSERT_FALSE(h.carry);
        pc::dosSeek(h.ax, 2, 0);
        pc::dosWrite(h.ax, "+new", 4);
        pc::dosClose(h.ax);
        // A create of the same name cuts that file, and makes no second one.
        DosResult c = pc::dosCreate("C:/Sub/kolvex.RPT", 0);
        ASSERT_FALSE(c.carry);
        pc::dosWrite(c.ax, "x", 1);
    });
    EXPECT_EQ(get(base / "c" / "SUB" / "Kolvex.Rpt"), "x");
    EXPECT_EQ(std::distance(fs::directory_iterator(base / "c" / "SUB"), fs::directory_iterator()), 1);
}

TEST_F(VirtualFiles, LongNamesAreCutToEightThree) {
    runOn([&] { ASSERT_FALSE(pc::dosCreate("d:capturefile.text", 0).carry); });
    EXPECT_TRUE(fs::exists(base / "d" / "CAPTUREF.TEX"));
}

TEST_F(VirtualFiles, ErrorCodes) {
    put(base / "c" / "HERE.TXT", "x");
    struct Case {
        const char* path;
        uint16_t open, create, del;
    } cases[] = {
        {"MISSING.TXT", 2, 0, 2},
        {"NODIR\\HERE.TXT", 3, 3, 3},
        {"HERE.TXT\\X", 3, 3, 3},       // a file is no directory
        {"Q:\\HERE.TXT", 3, 3, 3},      // no such drive mapped: path not found, as DOS says
        {"1:HERE.TXT", 3, 3, 3},
        {"", 3, 3, 3},
        {"   ", 3, 3, 3},
        {"SUB\\", 3, 3, 3},
        {"SUB", 5, 5, 5},               // a directory is no file
        {"A*.TXT", 3, 3, 3},
        {"A?", 3, 3, 3},
        {"BAD|NAME", 3, 3, 3},
        {"A.B.C", 3, 3, 3},
        {"\x01", 3, 3, 3},
    };
    runOn([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            DosResult o = pc::dosOpen(c.path, 0);
            EXPECT_TRUE(o.carry);
            EXPECT_EQ(o.ax, c.open);
            DosResult d = pc::dosDelete(c.path);
            EXPECT_TRUE(d.carry);
            EXPECT_EQ(d.ax, c.del);
            DosResult cr = pc::dosCreate(c.path, 0);
            EXPECT_EQ(cr.carry, c.create != 0);
            if (c.create) EXPECT_EQ(cr.ax, c.create);
            else pc::dosClose(cr.ax);
        }
        for (uint16_t bad : {0, 4, 5, 19, 20, 0xFFFF}) {
            SCOPED_TRACE(bad);
            char b;
            EXPECT_EQ(pc::dosClose(bad).ax, 6);
            EXPECT_TRUE(pc::dosRead(bad, &b, 1).carry);
            EXPECT_EQ(pc::dosRead(bad, &b, 1).ax, 6);
            EXPECT_EQ(pc::dosSeek(bad, 0, 0).ax, 6);
        }
        EXPECT_EQ(pc::dosWrite(7, "x", 1).ax, 6);
        // A closed handle is bad too.
        DosResult h = pc::dosOpen("HERE.TXT", 0);
        ASSERT_FALSE(h.carry);
        EXPECT_FALSE(pc::dosClose(h.ax).carry);
        EXPECT_EQ(pc::dosClose(h.ax).ax, 6);
        EXPECT_EQ(pc::dosOpen("HERE.TXT", 3).ax, 0x0C);  // no such access mode
    });
}

// The records keep where the last name led, as the file layer found it: the
// entry in its own case, the name cut to 8.3, ".." followed, the first
// folder missing, the drive's folder as the drive map spells it; and so
// when the fault plan fails the call.
TEST_F(VirtualFiles, RecordsSayWhereTheLastNameLed) {
    put(base / "c" / "kolsnap.txt", "x");
    fs::permissions(base / "c" / "kolsnap.txt", fs::perms::owner_read);
    fs::create_directory(base / "c" / "low");
    fs::create_directory_symlink(base / "d", base / "dlink");
    config.drives['E'] = base / "gone";
    config.drives['F'] = base / "dlink";
    struct Case {
        char call;  // 'w' open to write, 'r' open to read, 'c' create, 'x' create the fault plan fails
        const char* name;
        char drive;
        bool mapped, folderFound;
        const char* folder;  // below base; "" for none
        const char* file;    // below base; "" for none
        bool readOnly;
    } cases[] = {
        {'w', "KOLSNAP.TXT", 'C', true, true, "c", "c/kolsnap.txt", true},
        {'r', "C:\\KOLSNAP.TXT", 'C', true, true, "c", "c/kolsnap.txt", false},
        {'c', "LONGNAMEXYZ.TXT", 'C', true, true, "c", "c/LONGNAME.TXT", false},
        {'r', "LOW\\..\\kolsnap.txt", 'C', true, true, "c", "c/kolsnap.txt", false},
        {'c', "LOW\\Y", 'C', true, true, "c/low", "c/low/Y", false},
        {'r', "SUB\\..\\..\\SUB\\X", 'C', true, true, "c/SUB", "c/SUB/X", false},
        {'r', "SUB\\NODIR\\X", 'C', true, false, "c/SUB/NODIR", "", false},
        {'r', "LOW\\A*B\\X", 'C', true, true, "c/low", "", false},  // no folder missing: a part no DOS name
        {'r', "Q:\\X", 'Q', false, false, "", "", false},
        {'r', "E:X", 'E', true, false, "gone", "", false},
        {'c', "F:new.txt", 'F', true, true, "dlink", "dlink/NEW.TXT", false},
        {'x', "d:\\refused", 'D', true, true, "d", "d/REFUSED", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config.faults.calls.clear();
        if (c.call == 'x') config.faults.calls.push_back({0x3C, 0, pc::DosError::AccessDenied});
        runOn([&] {
            if (c.call == 'w' || c.call == 'r') pc::dosOpen(c.name, c.call == 'w' ? pc::OpenAccess::ReadWrite : pc::OpenAccess::ReadOnly);
            else pc::dosCreate(c.name, 0);
        });
        ASSERT_TRUE(pc->records.resolved);
        const vpc::ResolvedName& r = *pc->records.resolved;
        EXPECT_EQ(r.dosName, c.name);
        EXPECT_EQ(r.drive, c.drive);
        EXPECT_EQ(r.driveMapped, c.mapped);
        EXPECT_EQ(r.folderFound, c.folderFound);
        EXPECT_EQ(r.folder, *c.folder ? base / c.folder : fs::path());
        EXPECT_EQ(r.file, *c.file ? base / c.file : fs::path());
        EXPECT_EQ(r.readOnly, c.readOnly);
    }
}

// A read-only file refuses writing even to root, who could write it on the host.
TEST_F(VirtualFiles, ReadOnlyFilesAreRefusedForWriting) {
    put(base / "c" / "LOCKED.TXT", "keep");
    fs::permissions(base / "c" / "LOCKED.TXT", fs::perms::owner_read | fs::perms::group_read);
    runOn([&] {
        EXPECT_EQ(pc::dosOpen("LOCKED.TXT", 1).ax, 5);
        EXPECT_EQ(pc::dosOpen("locked.txt", 2).ax, 5);
        EXPECT_EQ(pc::dosCreate("LOCKED.TXT", 0).ax, 5);
        EXPECT_EQ(pc::dosDelete("LOCKED.TXT").ax, 5);
        DosResult h = pc::dosOpen("LOCKED.TXT", 0);
        ASSERT_FALSE(h.carry);
        EXPECT_EQ(pc::dosWrite(h.ax, "x", 1).ax, 5);  // a read handle does not write
        // A file created read-only is written through its handle, then refused.
        DosResult c = pc::dosCreate("NEW.TXT", 1);
        ASSERT_FALSE(c.carry);
        EXPECT_EQ(pc::dosWrite(c.ax, "ab", 2).ax, 2);
        pc::dosClose(c.ax);
        EXPECT_EQ(pc::dosOpen("NEW.TXT", 2).ax, 5);
    });
    EXPECT_EQ(get(base / "c" / "LOCKED.TXT"), "keep");
    EXPECT_EQ(get(base / "c" / "NEW.TXT"), "ab");
}

TEST_F(VirtualFiles, FaultPlanMakesFilesReadOnly) {
    put(base / "c" / "SUB" / "Kolvex.Rpt", "old");
    put(base / "c" / "OTHER.TXT", "other");
    config.faults.readOnly = {"C:\\SUB\\KOLVEX.RPT"};
    runOn([&] {
        EXPECT_EQ(pc::dosOpen("sub\\..\\SUB\\kolvex.rpt", 2).ax, 5);
        EXPECT_EQ(pc::dosCreate("C:\\SUB\\KOLVEX.RPT", 0).ax, 5);
        EXPECT_EQ(pc::dosDelete("\\SUB\\KOLVEX.RPT").ax, 5);
        EXPECT_FALSE(pc::dosOpen("SUB\\KOLVEX.RPT", 0).carry);
        EXPECT_FALSE(pc::dosOpen("OTHER.TXT", 2).carry);
    });
    EXPECT_EQ(get(base / "c" / "SUB" / "Kolvex.Rpt"), "old");
}

TEST_F(VirtualFiles, PathsNeverLeaveTheDriveRoot) {
    put(base / "outside" / "SECRET.TXT", "secret");
    put(base / "c" / "TOP.TXT", "top");
    fs::create_directory_symlink(base / "outside", base / "c" / "OUT");
    fs::create_symlink(base / "outside" / "SECRET.TXT", base / "c" / "LINK.TXT");
    fs::create_symlink(base / "c" / "TOP.TXT", base / "c" / "SUB" / "INSIDE.TXT");
    runOn([&] {
        // ".." at the root stays at the root, as DOS has it.
        DosResult up = pc::dosOpen("..\\..\\TOP.TXT", 0);
        EXPECT_FALSE(up.carry);
        EXPECT_FALSE(pc::dosOpen("SUB\\..\\.\\..\\TOP.TXT", 0).carry);
        EXPECT_EQ(pc::dosOpen("..\\OUTSIDE\\SECRET.TXT", 0).ax, 3);
        EXPECT_EQ(pc::dosOpen("OUT\\SECRET.TXT", 0).ax, 3);
        EXPECT_EQ(pc::dosCreate("OUT\\NEW.TXT", 0).ax, 3);
        EXPECT_EQ(pc::dosOpen("LINK.TXT", 0).ax, 5);
        EXPECT_EQ(pc::dosCreate("LINK.TXT", 0).ax, 5);
        EXPECT_EQ(pc::dosDelete("LINK.TXT").ax, 5);
        // A link that stays inside the root works.
        DosResult in = pc::dosOpen("SUB\\INSIDE.TXT", 0);
        ASSERT_FALSE(in.carry);
        char buf[3];
        EXPECT_EQ(pc::dosRead(in.ax, buf, 3).ax, 3);
        EXPECT_EQ(std::string(buf, 3), "top");
    });
    EXPECT_EQ(get(base / "outside" / "SECRET.TXT"), "secret");
    EXPECT_FALSE(fs::exists(base / "outside" / "NEW.TXT"));
    EXPECT_EQ(std::distance(fs::directory_iterator(base / "outside"), fs::directory_iterator()), 1);
}

TEST_F(VirtualFiles, SiblingWhoseNameBeginsWithTheRootIsOutside) {
    // The root is .../c; .../c2 begins with the same characters and is still
    // outside it.
    fs::create_directories(base / "c2");
    put(base / "c2" / "SECRET.TXT", "secret");
    fs::create_directory_symlink(base / "c2", base / "c" / "SIB");
    fs::create_symlink(base / "c2" / "SECRET.TXT", base / "c" / "SIBF.TXT");
    runOn([&] {
        // A refusal, not a handle: handle 5 would read as access denied.
        auto refused = [](DosResult r, uint16_t code) { return r.carry && r.ax == code; };
        EXPECT_TRUE(refused(pc::dosOpen("SIBF.TXT", 0), pc::DosError::AccessDenied));
        EXPECT_TRUE(refused(pc::dosCreate("SIBF.TXT", 0), pc::DosError::AccessDenied));
        EXPECT_TRUE(refused(pc::dosDelete("SIBF.TXT"), pc::DosError::AccessDenied));
        EXPECT_TRUE(refused(pc::dosOpen("SIB\\SECRET.TXT", 0), pc::DosError::PathNotFound));
        EXPECT_TRUE(refused(pc::dosCreate("SIB\\NEW.TXT", 0), pc::DosError::PathNotFound));
        EXPECT_TRUE(refused(pc::dosDelete("SIB\\SECRET.TXT"), pc::DosError::PathNotFound));
    });
    EXPECT_EQ(get(base / "c2" / "SECRET.TXT"), "secret");
    EXPECT_EQ(std::distance(fs::directory_iterator(base / "c2"), fs::directory_iterator()), 1);
}

// Why a name leads nowhere, as the records keep it for the sentences: a
// drive whose folder is a file or is missing, a link out of the drive, a
// link to nothing. A drive's folder that is a file is no folder: path not
// found, as for a missing one, and nothing is made there.
TEST_F(VirtualFiles, RecordsSayWhyADriveOrALinkLeadsNowhere) {
    put(base / "afile", "a file, not a folder");
    put(base / "outside" / "ELSE.TXT", "else");
    fs::create_symlink(base / "outside" / "ELSE.TXT", base / "c" / "OUT.TXT");
    fs::create_symlink(base / "c" / "NOWHERE.TXT", base / "c" / "DEAD.TXT");
    config.drives['F'] = base / "afile";
    config.drives['G'] = base / "gone";
    struct Case {
        const char* name;
        uint16_t create;  // the create's error, 0 when it makes the file
        bool rootFound, rootNotFolder, linkLeavesDrive, linkToNothing;
    } cases[] = {
        {"F:\\X", 3, false, true, false, false},
        {"F:X", 3, false, true, false, false},
        {"G:\\X", 3, false, false, false, false},
        {"OUT.TXT", 5, true, false, true, false},
        {"DEAD.TXT", 5, true, false, false, true},
        {"NEW.TXT", 0, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runOn([&] {
            DosResult created = pc::dosCreate(c.name, 0);
            EXPECT_EQ(created.carry, c.create != 0);
            if (c.create) EXPECT_EQ(created.ax, c.create);
        });
        ASSERT_TRUE(pc->records.resolved);
        const vpc::ResolvedName& r = *pc->records.resolved;
        EXPECT_TRUE(r.driveMapped);
        EXPECT_EQ(r.rootFound, c.rootFound);
        EXPECT_EQ(r.rootNotFolder, c.rootNotFolder);
        EXPECT_EQ(r.linkLeavesDrive, c.linkLeavesDrive);
        EXPECT_EQ(r.linkToNothing, c.linkToNothing);
    }
    EXPECT_EQ(get(base / "afile"), "a file, not a folder");
    EXPECT_EQ(get(base / "outside" / "ELSE.TXT"), "else");
    EXPECT_FALSE(fs::exists(base / "c" / "NOWHERE.TXT"));
}

// What another program does between the look-up of a name and the system
// call (the fault plan's beforeHostOpen stands in for it), and a name that
// is a folder: DOS's code stays DOS's (5, or 2 for a file gone before an
// open), and the records keep the host's cause, never a read-only file or
// a link that was not there. Nothing of the other program's is written over.
TEST_F(VirtualFiles, RecordsSayWhyTheHostRefusedACall) {
    put(base / "c" / "OLD.TXT", "old");
    put(base / "c" / "OLD2.TXT", "old");
    put(base / "c" / "TARGET.TXT", "target");
    using vpc::HostRefusal;
    struct Case {
        const char* name;
        char call;  // 'c' create, 'w' open to read and write
        std::function<void(const fs::path&)> meanwhile;
        uint16_t code;  // 0 for success
        HostRefusal refusal;
        int hostError;
        bool isFolder;
    } cases[] = {
        {"NEW.TXT", 'c', [](const fs::path& p) { put(p, "theirs"); }, 5, HostRefusal::fileAppeared, EEXIST, false},
        {"OLD.TXT", 'c', [](const fs::path& p) { fs::remove(p); }, 5, HostRefusal::fileRemoved, ENOENT, false},
        {"LNK.TXT", 'c', [&](const fs::path& p) { fs::create_symlink(base / "c" / "TARGET.TXT", p); }, 5,
         HostRefusal::becameLink, EEXIST, false},
        {"OLD2.TXT", 'c',
         [&](const fs::path& p) {
             fs::remove(p);
             fs::create_symlink(base / "c" / "TARGET.TXT", p);
         },
         5, HostRefusal::becameLink, ELOOP, false},
        {"GONE.TXT", 'w', [](const fs::path& p) { fs::remove(p); }, 2, HostRefusal::none, 0, false},
        {"SUB", 'c', nullptr, 5, HostRefusal::none, 0, true},
        {"FRESH.TXT", 'c', nullptr, 0, HostRefusal::none, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.call == 'w') put(base / "c" / c.name, "gone");
        config.faults.beforeHostOpen = c.meanwhile;
        runOn([&] {
            DosResult r = c.call == 'c' ? pc::dosCreate(c.name, 0) : pc::dosOpen(c.name, pc::OpenAccess::ReadWrite);
            EXPECT_EQ(r.carry, c.code != 0);
            if (c.code) EXPECT_EQ(r.ax, c.code);
        });
        ASSERT_TRUE(pc->records.resolved);
        const vpc::ResolvedName& r = *pc->records.resolved;
        EXPECT_EQ(r.refusal, c.refusal);
        EXPECT_EQ(r.hostError, c.hostError);
        EXPECT_EQ(r.isFolder, c.isFolder);
        EXPECT_FALSE(r.readOnly);
        EXPECT_FALSE(r.linkLeavesDrive || r.linkToNothing);
    }
    EXPECT_EQ(get(base / "c" / "NEW.TXT"), "theirs");
    EXPECT_EQ(get(base / "c" / "TARGET.TXT"), "target");
    EXPECT_TRUE(fs::is_symlink(base / "c" / "LNK.TXT"));
}

// A folder its user may not write refuses a create for its permissions; a
// file another user owns, writable only by that user, refuses an open for
// writing for its own (made as root, so only when the tests run as root).
TEST_F(VirtualFiles, RecordsTellAFolderFromAFileThatRefusesWriting) {
    using vpc::HostRefusal;
    const bool asRoot = geteuid() == 0;
    fs::permissions(base.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory(base / "ro");
    if (!asRoot) fs::permissions(base / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    put(base / "ro" / "THEIRS.TXT", "theirs");
    config.drives['D'] = base / "ro";
    struct Case {
        const char* name;
        bool create;
        HostRefusal refusal;
    };
    std::vector<Case> cases = {{"D:NEW.TXT", true, HostRefusal::folderNotWritable}};
    if (asRoot) cases.push_back({"D:THEIRS.TXT", false, HostRefusal::fileNotWritable});
    testsupport::asUnprivileged([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            vpc::VirtualPc pc(config);
            vpc::run(pc, "", [&] {
                DosResult r = c.create ? pc::dosCreate(c.name, 0) : pc::dosOpen(c.name, pc::OpenAccess::ReadWrite);
                EXPECT_TRUE(r.carry && r.ax == 5) << r.ax;
            });
            ASSERT_TRUE(pc.records.resolved);
            EXPECT_EQ(pc.records.resolved->refusal, c.refusal);
            EXPECT_EQ(pc.records.resolved->hostError, EACCES);
            EXPECT_FALSE(pc.records.resolved->readOnly) << "its owner may write it";
        }
    });
    EXPECT_EQ(get(base / "ro" / "THEIRS.TXT"), "theirs");
}

// DOS's longest path is 127 characters, the drive and every separator
// counted; one more and it leads nowhere, wherever it points.
TEST_F(VirtualFiles, PathsOfTheLongestLengthAndOneMore) {
    // "C:", 58 parts "\\." (which walk nowhere) and the name: 127
    // characters. One more on the extension, which DOS cuts to three, names
    // the same file.
    std::string longest = "C:";
    for (int i = 0; i < 58; ++i) longest += "\\.";
    longest += "\\LONG.TXT";
    const std::string tooLong = longest + "X";
    ASSERT_EQ(longest.size(), 127u);
    runOn([&] {
        DosResult created = pc::dosCreate(longest.c_str(), 0);
        ASSERT_FALSE(created.carry) << created.ax;
        EXPECT_EQ(pc::dosWrite(created.ax, "x", 1).ax, 1);
        pc::dosClose(created.ax);
        EXPECT_FALSE(pc::dosOpen(longest.c_str(), 0).carry);
        EXPECT_EQ(pc::dosOpen(tooLong.c_str(), 0).ax, 3);
        EXPECT_EQ(pc::dosCreate(tooLong.c_str(), 0).ax, 3);
        EXPECT_EQ(pc::dosDelete(tooLong.c_str()).ax, 3);
        // Trailing blanks are no part of the name's length.
        EXPECT_FALSE(pc::dosOpen((longest + "  ").c_str(), 0).carry);
    });
    EXPECT_EQ(get(base / "c" / "LONG.TXT"), "x");
}

TEST_F(VirtualFiles, FifteenHandlesThenTooManyOpenFiles) {
    put(base / "c" / "F.TXT", "f");
    runOn([&] {
        std::vector<uint16_t> handles;
        for (int i = 0; i < 15; ++i) {
            DosResult h = pc::dosOpen("F.TXT", 0);
            ASSERT_FALSE(h.carry) << i;
            handles.push_back(h.ax);
        }
        EXPECT_EQ(handles.front(), 5);
        EXPECT_EQ(handles.back(), 19);
        EXPECT_EQ(pc::dosOpen("F.TXT", 0).ax, 4);
        EXPECT_EQ(pc::dosCreate("G.TXT", 0).ax, 4);
        pc::dosClose(9);
        EXPECT_EQ(pc::dosOpen("F.TXT", 0).ax, 9);  // the lowest free handle
    });
    EXPECT_FALSE(fs::exists(base / "c" / "G.TXT"));
}

TEST_F(VirtualFiles, FaultPlanFailsTheChosenOccurrence) {
    config.faults.calls = {{0x3D, 2, 5}, {0x3E, 0, 0x1F}};
    put(base / "c" / "F.TXT", "f");
    runOn([&] {
        DosResult first = pc::dosOpen("F.TXT", 0);
        EXPECT_FALSE(first.carry);
        DosResult second = pc::dosOpen("F.TXT", 0);
        EXPECT_TRUE(second.carry);
        EXPECT_EQ(second.ax, 5);
        EXPECT_FALSE(pc::dosOpen("NONE.TXT", 0).ax == 5);  // the third is real again: 2
        for (int i = 0; i < 3; ++i) EXPECT_EQ(pc::dosClose(first.ax).ax, 0x1F);
        char b;
        EXPECT_EQ(pc::dosRead(first.ax, &b, 1).ax, 1);  // a failed close left it open
    });
    EXPECT_EQ(pc->records.fileCalls[1].ax, 5);
    EXPECT_TRUE(pc->records.fileCalls[1].carry);
    EXPECT_EQ(pc->records.fileCalls[2].ax, 2);
}

TEST_F(VirtualFiles, FullDriveGivesShortWritesNotErrors) {
    config.faults.driveRoom['D'] = 10;
    runOn([&] {
        DosResult h = pc::dosCreate("D:\\T.BIN", 0);
        ASSERT_FALSE(h.carry);
        EXPECT_EQ(pc::dosWrite(h.ax, "123456", 6).ax, 6);
        DosResult shortWrite = pc::dosWrite(h.ax, "abcdefgh", 8);
        EXPECT_FALSE(shortWrite.carry);
        EXPECT_EQ(shortWrite.ax, 4);
        // Rewriting bytes already on the disk needs no room.
        pc::dosSeek(h.ax, 0, 0);
        EXPECT_EQ(pc::dosWrite(h.ax, "ZZ", 2).ax, 2);
        pc::dosSeek(h.ax, 2, 0);
        EXPECT_EQ(pc::dosWrite(h.ax, "!", 1).ax, 0);
        // Drive C has no limit.
        DosResult c = pc::dosCreate("C:\\T.BIN", 0);
        EXPECT_EQ(pc::dosWrite(c.ax, "abcdefghijkl", 12).ax, 12);
    });
    EXPECT_EQ(get(base / "d" / "T.BIN"), "ZZ3456abcd");
    EXPECT_EQ(pc->config().faults.driveRoom['D'], 0u);
}

TEST_F(VirtualFiles, ShortReadDeliversFewerBytes) {
    config.faults.shortReads = {{2, 3}};
    put(base / "c" / "DATA.BIN", std::string(100, 'x'));
    runOn([&] {
        DosResult h = pc::dosOpen("DATA.BIN", 0);
        char buf[20];
        EXPECT_EQ(pc::dosRead(h.ax, buf, 20).ax, 20);
        DosResult r = pc::dosRead(h.ax, buf, 20);
        EXPECT_FALSE(r.carry);
        EXPECT_EQ(r.ax, 3);
        EXPECT_EQ(pc::dosRead(h.ax, buf, 20).ax, 20);
        EXPECT_EQ(pc::dosSeek(h.ax, 1, 0).ax, 43);
    });
}

TEST_F(VirtualFiles, WriteOfZeroBytesSetsTheLength) {
    put(base / "c" / "CUT.BIN", "0123456789");
    runOn([&] {
        DosResult h = pc::dosOpen("CUT.BIN", 2);
        pc::dosSeek(h.ax, 0, 4);
        EXPECT_EQ(pc::dosWrite(h.ax, "", 0).ax, 0);
    });
    EXPECT_EQ(get(base / "c" / "CUT.BIN"), "0123");
}

TEST_F(VirtualFiles, HandlesCloseWhenTheProgramEnds) {
    runOn([&] {
        DosResult h = pc::dosCreate("KEEP.TXT", 0);
        pc::dosWrite(h.ax, "data", 4);
        pc::dosExit(3);
    });
    EXPECT_EQ(get(base / "c" / "KEEP.TXT"), "data");
    vpc::run(*pc, "", [] { EXPECT_EQ(pc::dosClose(5).ax, 6); });
}

}  // namespace
