// The sentence a host program prints on standard error after it ends with a
// level other than 0: what went wrong in the user's terms and what to do,
// from the one table of levels (docs/levels.tsv).
#pragma once

#include <stdint.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace host {

struct LevelContext {
    bool kolsnap = false;  // which program ended: Kolsnap, else Kolvex
    // The file the error-report hook named, as the program named it in DOS
    // ("D:\$KX10B$", "KOLVEX.RPT"); none when it named none.
    std::optional<std::string> dosFile;
    // The drives the run had: letter -> host folder; C: is current.
    std::map<char, std::filesystem::path> drives;
    // How a level 255 came about: "inputend" or "ctrlc".
    std::string how;
};

// The sentence for `level`, with the file, its folder and drive filled in;
// empty for 0 and for a level the table gives no host sentence.
std::string levelSentence(uint8_t level, const LevelContext& context);

}  // namespace host
