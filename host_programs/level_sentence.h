// The sentence a host program prints on standard error after it ends with a
// level other than 0: what went wrong in the user's terms and what to do,
// from the one table of levels (docs/levels.tsv).
#pragma once

#include <stdint.h>

#include <optional>
#include <string>

#include "host_programs/levels_table.h"
#include "platform/virtual/virtual_pc.h"

namespace host {

struct LevelContext {
    bool kolsnap = false;  // which program ended: Kolsnap, else Kolvex
    // The file the error-report hook named, as the program named it in DOS
    // ("D:\$KX10B$", "KOLVEX.RPT"); none when it named none.
    std::optional<std::string> dosFile;
    // Where the virtual PC's file layer found that name on the host; none
    // when no create, open or delete named it last.
    std::optional<vpc::ResolvedName> hostFile;
    // How the run ended, where the program knows it: a level 255 by
    // inputend, afterreport, ctrlc or ctrlcafterreport, 1 by terminal, 64 by option (an
    // unknown one), 74 by output (standard output not written); any when it
    // does not say.
    LevelCase how = LevelCase::any;
    // What the user typed that the sentence quotes: the unknown option, the
    // test drive's character as given.
    std::string typed;
};

// The context of a run that ended on `pc`: the file the last error-report
// hook call named (or `file`, when given), and where the last file call that
// named it led.
LevelContext levelContext(const vpc::VirtualPc& pc, bool kolsnap, const char* file = nullptr);

// The sentence for `level`, with the file, its folder and drive filled in;
// empty for 0 and for a level the table gives no host sentence. C: is the
// current folder on the host: its folder missing is the current folder gone.
// A drive character that is no letter is quoted as typed (as the drive
// itself when nothing was typed).
std::string levelSentence(uint8_t level, const LevelContext& context);

}  // namespace host
