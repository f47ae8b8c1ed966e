// DOS names on the host: the host file a DOS path names, as the file
// services find it.
// - A drive letter maps to a host directory, its root; the current
//   directory of every drive is its root.
// - Names are case-insensitive, created in upper case, cut to 8.3 as DOS
//   cuts them; trailing blanks are dropped; '\' (or '/') separates.
// - "." and ".." are resolved, ".." at the root staying at the root; a path
//   never reaches a host file outside the root, through a symbolic link
//   neither (such a link is refused with 5, access denied).
#pragma once

#include <stdint.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/virtual/machine.h"

namespace vpc {

// A DOS name followed on the host, as far as it leads.
struct Target {
    // The DOS error of a name that leads nowhere: every such way is "path
    // not found" here; 0 once the name names a place.
    uint16_t error = pc::DosError::PathNotFound;
    char drive = 'C';
    bool driveMapped = false;                     // the letter names a host folder
    std::filesystem::path shownRoot;              // that folder as the drive map names it
    std::filesystem::path root;                   // the same, canonical; empty while not found
    bool rootNotFolder = false;                   // that folder names something that is no folder
    std::vector<std::filesystem::path> folders;   // the folders walked below the root (canonical)
    std::vector<std::string> folderNames;         // their DOS names
    std::string missingFolder;                    // a folder of the name not found, as named
    std::string name;                             // the last part's DOS name, upper case
    std::string dosPath;                          // drive, root and every name: "C:\\SUB\\NAME.EXT"
    std::optional<std::filesystem::path> entry;   // the host directory entry found
    std::optional<std::filesystem::path> file;    // what it leads to, inside the root
    bool refused = false;                         // a link that leaves the root or leads nowhere
    bool linkToNothing = false;                   // refused as a link that leads nowhere
    bool directory = false;                       // the name is a directory

    // The host directory that holds the name (canonical).
    const std::filesystem::path& dir() const { return folders.empty() ? root : folders.back(); }
};

// Where a DOS path leads on the host, as far as it leads: Target::error is
// the DOS error of a path that leads nowhere (3, path not found), else 0.
// The records keep what was found as their resolved name, so that what is
// said about the file names the host file DOS used.
Target resolve(VirtualPc::Impl& m, const char* path);

}  // namespace vpc
