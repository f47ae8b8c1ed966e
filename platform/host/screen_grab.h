// The screen of the terminal Kolsnap runs in, read back into code page 437:
// a tmux pane through `tmux capture-pane`, or a Linux virtual console
// through /dev/vcsu and /dev/vcsa.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

namespace host {

struct GrabbedScreen {
    std::vector<std::string> rows;    // 80 code page 437 bytes each
    std::vector<std::string> attrs;   // 80 attribute bytes each
    std::string source;               // where it came from, for messages
};

// The terminal's screen as it stands now; none where it cannot be read.
std::optional<GrabbedScreen> grabTerminalScreen();

// The rows of a `tmux capture-pane -p` output as code page 437.
GrabbedScreen screenFromPaneText(const std::string& text);

}  // namespace host
