/*
 * Reads the screen by asking tmux first, when its environment variable is set, and turns to the
 * Linux console devices if that gives nothing. Both ways fill a GrabbedScreen whose rows and attrs
 * run in parallel, one attribute string for each row. tmux supplies plain text, so its cells get
 * attribute 07h, while the console supplies real attributes. The number of rows is whatever the
 * source had; the caller fits it to its own screen.
 */
#include "platform/host/screen_grab.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "codepage/cp437.h"

extern char** environ;

namespace host {
namespace {

// Every row is made for this width whatever the terminal's, because kolsnap's main reads 80
// columns of each row without checking its length.
constexpr int Columns = 80;

// The standard output of a command run without a shell; none when it fails.
std::optional<std::string> commandOutput(const std::vector<std::string>& args) {
    int out[2];
    // Close-on-exec drops both pipe ends in the child; the copy that adddup2 puts on its standard
    // output stays open.
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which outlive the spawn call.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // This process's write end must be closed before the loop below, or read would wait forever
    // for an end of input.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    std::string text;
    char buf[4096];
    // Read to the end before waiting for the child: one with more output than the pipe holds would
    // block, and waitpid with it.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Output already read is dropped if the command was killed or returned non-zero.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

std::optional<GrabbedScreen> grabTmuxPane() {
    const char* pane = std::getenv("TMUX_PANE");
    std::vector<std::string> args = {"tmux", "capture-pane", "-p"};
    // Without -t tmux chooses the pane itself, which need not be the one this process runs in.
    if (pane && *pane) {
        args.push_back("-t");
        args.push_back(pane);
    }
    std::optional<std::string> text = commandOutput(args);
    if (!text) return std::nullopt;
    GrabbedScreen screen = screenFromPaneText(*text);
    screen.source = "tmux pane";
    return screen;
}

// A file that cannot be opened gives an empty string, so callers judge success by the size.
std::string readFile(const std::string& path) {
    std::string data;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return data;
    char buf[8192];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) data.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return data;
}

// The number N of the virtual console /dev/ttyN on one of the standard
// streams; none elsewhere.
std::optional<int> virtualConsole() {
    // One stream on a console is enough, so redirecting the others does no harm.
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        const char* name = ttyname(fd);
        if (!name || std::strncmp(name, "/dev/tty", 8) != 0) continue;
        const char* digits = name + 8;
        // Turns away /dev/tty0 and serial lines such as /dev/ttyS0; the test of *end below refuses
        // trailing characters.
        if (*digits < '1' || *digits > '9') continue;
        char* end = nullptr;
        long n = std::strtol(digits, &end, 10);
        if (*end == '\0' && n >= 1 && n <= 63) return static_cast<int>(n);
    }
    return std::nullopt;
}

std::optional<GrabbedScreen> grabVirtualConsole() {
    std::optional<int> console = virtualConsole();
    if (!console) return std::nullopt;
    // vcsa: rows, columns, cursor column and row, then character and
    // attribute bytes. Its characters are font positions; vcsu gives the
    // same cells as Unicode, which is the way back to code page 437 whatever
    // font the console has loaded.
    std::string cells = readFile("/dev/vcsa" + std::to_string(*console));
    if (cells.size() < 4) return std::nullopt;
    // Going through uint8_t keeps counts above 127 from turning negative.
    int rows = static_cast<uint8_t>(cells[0]), cols = static_cast<uint8_t>(cells[1]);
    // An 80 x 25 console needs 4 + 2000 * 2 = 4004 bytes.
    if (cells.size() < 4 + static_cast<size_t>(rows * cols) * 2) return std::nullopt;
    std::string unicode = readFile("/dev/vcsu" + std::to_string(*console));
    // Four bytes for each cell. If they cannot be had, the characters stay as the font positions
    // from vcsa.
    bool haveUnicode = unicode.size() >= static_cast<size_t>(rows * cols) * 4;
    GrabbedScreen screen;
    screen.source = "Linux console";
    for (int r = 0; r < rows; ++r) {
        std::string row(Columns, ' '), attr(Columns, '\x07');
        // Wider consoles are cut and narrower ones keep the blanks set above. The cell index still
        // counts by the real width: with 132 columns, row 1 starts at cell 132, byte 268.
        for (int c = 0; c < cols && c < Columns; ++c) {
            size_t cell = static_cast<size_t>(r * cols + c);
            row[c] = cells[4 + cell * 2];
            attr[c] = cells[4 + cell * 2 + 1];
            if (haveUnicode) {
                uint32_t u = 0;
                std::memcpy(&u, unicode.data() + cell * 4, 4);
                int code = codepage::unicodeToCp437(u);
                // A zero cell becomes a blank, and a character code page 437 lacks becomes a
                // question mark.
                row[c] = u == 0 ? ' ' : code < 0 ? '?' : static_cast<char>(code);
            }
        }
        screen.rows.push_back(row);
        screen.attrs.push_back(attr);
    }
    return screen;
}

}  // namespace

GrabbedScreen screenFromPaneText(const std::string& text) {
    GrabbedScreen screen;
    size_t start = 0;
    // A final newline adds no row, but an empty line between others does: "a\n\nb\n" gives three
    // rows.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        screen.rows.push_back(codepage::utf8ToCp437Row(std::string_view(text).substr(start, end - start), Columns));
        screen.attrs.emplace_back(Columns, '\x07');
        start = end + 1;
    }
    return screen;
}

std::optional<GrabbedScreen> grabTerminalScreen() {
    if (const char* tmux = std::getenv("TMUX"); tmux && *tmux) {
        // A failed tmux capture is not final; the console is still tried.
        if (auto screen = grabTmuxPane()) return screen;
    }
    return grabVirtualConsole();
}

}  // namespace host
