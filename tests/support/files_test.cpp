// The scratch directory the tests run in: it goes whole, whatever a test
// made read-only in it, and a link in it never lets that reach outside.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/files.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScratchDir;
using testsupport::asUnprivileged;

// As a user bound by the permissions: root removes a read-only tree
// without opening it up.
TEST(ScratchDir, GoesWholeWithReadOnlyEntriesAndLeavesLinkedFilesAlone) {
    asUnprivileged([] {
        ScratchDir outside("scratch-outside");
        testsupport::writeBytes(outside / "KEPT.TXT", "kept");
        // Owner-read alone is also the probe for followed links: openUp adds every owner right to
        // what it reaches, so a followed link would turn this mode from 0400 into 0700.
        fs::permissions(outside / "KEPT.TXT", fs::perms::owner_read);
        fs::path gone;
        {
            ScratchDir dir("scratch-test");
            gone = dir.path();
            EXPECT_TRUE(fs::is_directory(gone));
            EXPECT_TRUE(fs::is_empty(gone));
            fs::create_directories(dir / "RO" / "SUB");
            testsupport::writeBytes(dir / "RO" / "SUB" / "F.TXT", "f");
            fs::permissions(dir / "RO" / "SUB" / "F.TXT", fs::perms::owner_read);
            // Taken away only after F.TXT is written, since a folder without the write right takes
            // no new entries. It lets none be unlinked either, so remove_all fails here unless
            // openUp runs first.
            fs::permissions(dir / "RO" / "SUB", fs::perms::owner_read | fs::perms::owner_exec);
            fs::permissions(dir / "RO", fs::perms::owner_read | fs::perms::owner_exec);
            fs::create_symlink(outside / "KEPT.TXT", dir / "LINK.TXT");
            // A link to a folder tests the walk itself: recursive_directory_iterator does not
            // descend through it, and the is_symlink check keeps permissions(), which follows
            // links, off its target.
            fs::create_directory_symlink(outside.path(), dir / "OUT");
            ScratchDir other("scratch-test");
            EXPECT_NE(other.path(), gone);  // each object its own
        }
        EXPECT_FALSE(fs::exists(gone));
        EXPECT_EQ(testsupport::fileBytes(outside / "KEPT.TXT"), std::optional<std::string>("kept"));
        EXPECT_EQ(fs::status(outside / "KEPT.TXT").permissions(), fs::perms::owner_read);
    });
}

TEST(ScratchDir, ClearEmptiesAndKeepsTheDirectory) {
    asUnprivileged([] {
        ScratchDir dir("scratch-clear");
        fs::create_directories(dir / "A" / "B");
        testsupport::writeBytes(dir / "A" / "B" / "F.TXT", "f");
        // B cannot be unlinked from A without A's write right, though B itself stays writable.
        fs::permissions(dir / "A", fs::perms::owner_read | fs::perms::owner_exec);
        testsupport::writeBytes(dir / "G.TXT", "g");
        // Errors in clear() are swallowed, so only the checks below can show that something
        // stayed.
        dir.clear();
        EXPECT_TRUE(fs::is_directory(dir.path()));
        EXPECT_TRUE(fs::is_empty(dir.path()));
    });
}

TEST(Files, ReadAndWrittenWhole) {
    ScratchDir dir("scratch-files");
    // The length is given because a plain literal would end at the NUL, leaving "a"; the 7 bytes
    // are a, NUL, b, CR, LF, 1Ah and FFh.
    const std::string bytes("a\0b\r\n\x1A\xFF", 7);
    testsupport::writeBytes(dir / "F.BIN", bytes);
    EXPECT_EQ(testsupport::readBytes(dir / "F.BIN"), bytes);
    testsupport::writeBytes(dir / "F.BIN", "c");  // replaced, not appended
    EXPECT_EQ(testsupport::fileBytes(dir / "F.BIN"), std::optional<std::string>("c"));
    EXPECT_EQ(testsupport::fileBytes(dir / "NONE.BIN"), std::nullopt);
    EXPECT_EQ(testsupport::readBytes(dir / "NONE.BIN"), "");
    // An ofstream makes no folders, so the open fails.
    EXPECT_THROW(testsupport::writeBytes(dir / "NO" / "F.BIN", "x"), std::runtime_error);
}

}  // namespace
