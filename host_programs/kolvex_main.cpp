// build/host/kolvex: Kolvex in this terminal, on the virtual PC with this
// host's clock, disks and memory size.
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "host_programs/host_options.h"
#include "host_programs/host_run.h"
#include "host_programs/level_sentence.h"
#include "platform/host/host_devices.h"
#include "platform/host/machine_facts.h"
#include "platform/host/terminal_screen.h"
#include "platform/virtual/programs.h"

extern char** environ;

namespace {

void writeOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

constexpr char Usage[] =
    "Usage: kolvex [--precise] [D]\n"
    "\n"
    "Kolvex, the DOS benchmark, in this terminal on a virtual PC: it measures\n"
    "DOS file transfers on a test drive and memory and video transfers, shows\n"
    "the figures on an 80-column screen of 25, 43 or 50 rows (by the terminal's\n"
    "height; at least 80 x 25, and a terminal that shows UTF-8), and appends a\n"
    "record of the run to KOLVEX.RPT in the current directory.\n"
    "\n"
    "  D            the test drive's letter (default C:, the current directory)\n"
    "  --precise    time each transfer with the PC's timer chip instead of in\n"
    "               whole ticks of about 55 ms (as KOLVEX=PRECISE does)\n"
    "  -h, --help   show this text and exit\n"
    "  --version    show the version and exit\n"
    "Any other argument goes to Kolvex as its DOS command tail.\n"
    "\n"
    "Keys: type a title for the report and press Enter, or press Esc to run\n"
    "without a report; a key at the end gives the terminal back. With standard\n"
    "input not a terminal, its bytes are the keys: printf 'Title\\r x' | kolvex\n"
    "\n"
    "Environment:\n"
    "  DOS_DRIVE_<L>=DIR   maps drive L: to the folder DIR (C: is the current\n"
    "                      directory), for example DOS_DRIVE_D=/tmp and kolvex d\n"
    "  KOLVEX=PRECISE      the precise timing of --precise; KOLVEX is the only\n"
    "                      variable passed on to the program's DOS environment\n"
    "\n"
    "Files: KOLVEX.RPT in the current directory (appended; code page 437 with\n"
    "NUL bytes: read it with kolvex-report, or iconv -f CP437 -t UTF-8), and\n"
    "the test file $KX10B$ in the test drive's folder while the run lasts.\n"
    "\n"
    "Exit level: 0 after a normal run. Any other level ends with a sentence on\n"
    "standard error saying what went wrong and what to do: a DOS error code\n"
    "(3 path not found, 5 access denied, ...), 95, 99, 103 or 109 of Kolvex's\n"
    "own, 128 + N after signal N, 255 when standard input ended or Ctrl-C broke\n"
    "the run off. README.md in the Kolvex sources lists them all";

// Level 1 without a run: the terminal cannot show the screen.
int terminalRefused() {
    host::LevelContext context;
    context.how = host::LevelCase::terminal;
    std::fprintf(stderr, "%s\n", host::levelSentence(1, context).c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    host::useUtf8();
    const host::HostOptions options = host::parseHostOptions(argc, argv, true);
    if (host::answeredInfo(options, Usage, "kolvex", "Kolvex")) return 0;
    const bool drawing = isatty(STDOUT_FILENO);
    const bool keysFromTerminal = drawing && isatty(STDIN_FILENO);

    uint8_t rows = 25;
    if (drawing) {
        winsize size{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) {
            std::optional<uint8_t> fits = host::rowsForHeight(size.ws_row);
            if (!fits || size.ws_col < 80) {
                std::fprintf(stderr, "kolvex: this terminal is %u x %u.\n", size.ws_col, size.ws_row);
                return terminalRefused();
            }
            rows = *fits;
        }
    }

    std::unique_ptr<host::HostDevices> devices;
    host::TerminalScreen* screen = nullptr;
    if (drawing) {
        auto terminal = std::make_unique<host::TerminalScreen>(keysFromTerminal);
        screen = terminal.get();
        devices = std::move(terminal);
    } else {
        devices = std::make_unique<host::HostDevices>();
    }

    vpc::Config config = host::hostConfig(rows, environ);
    config.environment = host::dosEnvironment(environ, options.precise);
    config.devices = devices.get();
    vpc::VirtualPc pc(std::move(config));
    devices->attach(pc);

    host::HostDevices* input = devices.get();
    // What the level of a run broken off means, on standard error after the
    // terminal is back: a signal's, or 255 for a Ctrl-C typed while Kolvex
    // was busy.
    auto sayBrokenOff = [](int exitCode) {
        host::LevelContext context;
        if (exitCode == 255) context.how = host::LevelCase::ctrlc;
        std::string sentence = host::levelSentence(static_cast<uint8_t>(exitCode), context);
        if (sentence.empty()) return;
        sentence += '\n';
        (void)!::write(STDERR_FILENO, sentence.data(), sentence.size());
    };
    if (screen) screen->onBreakOff(sayBrokenOff);
    host::catchEndSignals([screen, input, sayBrokenOff](int sig) {
        const char* message = sig == SIGINT ? "^C\n" : "";
        if (screen) screen->breakOff(128 + sig, message);
        input->restoreInput();
        (void)!::write(STDOUT_FILENO, message, std::strlen(message));
        sayBrokenOff(128 + sig);
        _exit(128 + sig);
    });

    if (screen) {
        std::string error;
        if (!screen->start(pc, error)) {
            std::fprintf(stderr, "kolvex: %s.\n", error.c_str());
            return terminalRefused();
        }
    } else {
        devices->takeInput();
    }

    vpc::KolvexRun run = vpc::runKolvex(pc, options.tail);

    if (screen) screen->stop();
    devices->restoreInput();
    const vpc::RunResult& result = run.result;
    host::LevelContext context = host::levelContext(pc, false);
    if (result.ctrlC) {
        writeOut("^C\n");
        context.how = host::LevelCase::ctrlc;
    } else if (result.inputEnded) {
        context.how = host::LevelCase::inputend;
    } else {
        // What the program printed as it ended, on the user's screen; the
        // shell's prompt then starts on a line of its own.
        std::string text = host::textToCursor(pc);
        if (!text.empty() && text.back() != '\n') text += '\n';
        writeOut(text);
        if (result.level == 0) std::fputs(host::oneTickNotice(*run.state).c_str(), stderr);
    }
    // After the termination line: what the level means, in the user's terms.
    std::string sentence = host::levelSentence(result.level, context);
    if (!sentence.empty()) std::fprintf(stderr, "%s\n", sentence.c_str());
    return result.level;
}
