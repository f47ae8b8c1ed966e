// build/host/kolvex: Kolvex in this terminal, on the virtual PC with this
// host's clock, disks and memory size.
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host_programs/host_options.h"
#include "host_programs/host_run.h"
#include "host_programs/level_sentence.h"
#include "host_programs/run_watch.h"
#include "host_programs/test_folder_lock.h"
#include "platform/host/host_devices.h"
#include "platform/host/machine_facts.h"
#include "platform/host/terminal_screen.h"
#include "platform/virtual/programs.h"

extern char** environ;

namespace {

constexpr char Usage[] =
    "Usage: kolvex [--precise] [D]\n"
    "\n"
    "Kolvex, the DOS benchmark, in this terminal on a virtual PC: it measures\n"
    "DOS file transfers on a test drive and memory and video transfers, shows\n"
    "the figures on an 80-column screen of 25, 43 or 50 rows (by the terminal's\n"
    "height; at least 80 x 25, and a terminal that shows UTF-8), and appends a\n"
    "record of the run to KOLVEX.RPT in the current directory. At the end the\n"
    "result lines stay on standard output, before the termination line.\n"
    "\n"
    "  D            the test drive's letter (default C:, the current directory)\n"
    "  --precise    time each transfer with the PC's timer chip instead of in\n"
    "               whole ticks of about 55 ms (as KOLVEX=PRECISE does)\n"
    "  -h, --help   show this text and exit\n"
    "  --version    show the version and exit\n"
    "Any other argument that begins with - is refused (level 64); the rest go\n"
    "to Kolvex as its DOS command tail, whose first character names the drive.\n"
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
    "Runs on one test folder take turns: a run holds .KOLVEX-TEST.LOCK there\n"
    "from its start to its closing key, and another run waits for it.\n"
    "\n"
    "Exit level: 0 after a normal run. Any other level ends with a sentence on\n"
    "standard error saying what went wrong and what to do: a DOS error code\n"
    "(3 path not found, 5 access denied, ...), 95, 99, 103 or 109 of Kolvex's\n"
    "own, 64 an unknown option, 74 standard output not written, 128 + N after\n"
    "signal N, 255 when standard input ended or Ctrl-C broke the run off.\n"
    "docs/levels.md in the Kolvex sources lists them all";

// Standard output, on which the run's end is written; a write that does
// not go through is remembered, for level 74.
std::atomic<bool> outputLost{false};

void writeOut(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        outputLost = true;
}

void sayOnStderr(uint8_t level, const host::LevelContext& context) {
    std::string sentence = host::levelSentence(level, context);
    if (sentence.empty()) return;
    sentence += '\n';
    (void)!::write(STDERR_FILENO, sentence.data(), sentence.size());
}

// The run's level, or 74 when standard output lost what was written to it
// and the run ended with 0; that sentence then follows the run's.
int withOutputChecked(int level) {
    if (!outputLost) return level;
    host::LevelContext context;
    context.how = host::LevelCase::output;
    sayOnStderr(74, context);
    return level == 0 ? 74 : level;
}

// Level 1 without a run: the terminal cannot show the screen.
int terminalRefused() {
    host::LevelContext context;
    context.how = host::LevelCase::terminal;
    sayOnStderr(1, context);
    return 1;
}

// The screen's rows for the terminal on standard output, 25 without one;
// none when it is too small (said on standard error).
std::optional<uint8_t> screenRows(bool drawing) {
    winsize size{};
    if (!drawing || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) return 25;
    std::optional<uint8_t> fits = host::rowsForHeight(size.ws_row);
    if (fits && size.ws_col >= 80) return fits;
    std::fprintf(stderr, "kolvex: this terminal is %u x %u.\n", size.ws_col, size.ws_row);
    return std::nullopt;
}

// A run broken off by a signal or by a Ctrl-C typed while Kolvex was busy,
// once the record under way is whole: the test file it was writing goes (the
// run is over); then, with the user's screen back, the result lines filled
// so far, "^C" for a Ctrl-C, and what the level means.
struct BrokenOff {
    vpc::VirtualPc& pc;
    vpc::KolvexRun& run;
    host::RunWatch& watch;
    const host::HostDevices& devices;
    std::optional<host::TestFolderLock>& folderLock;

    void before() const {
        for (const vpc::CreatedFile& file : pc.stopFileCalls())
            // Read only now: the create that the stop waited for came after it was set.
            if (file.dosName == run.state->TestPath) ::unlink(file.host.c_str());
        if (folderLock) folderLock->release();
    }
    void after(int exitCode) const {
        const bool ctrlC = exitCode == 255 || exitCode == 128 + SIGINT;
        writeOut(watch.resultLines() + (ctrlC ? "^C\n" : ""));
        std::fputs(host::notTakenNotice(devices.notTaken()).c_str(), stderr);
        host::LevelContext context;
        if (exitCode == 255) context.how = host::LevelCase::ctrlc;
        sayOnStderr(static_cast<uint8_t>(exitCode), context);
        withOutputChecked(exitCode);
    }
};

// After the run: on standard output the result lines filled, then what the
// program printed as it ended (or "^C"); on standard error the characters
// not taken as keys, the notice of a one-tick line and what the level
// means. Gives the exit status.
int endOfRun(vpc::VirtualPc& pc, const vpc::KolvexRun& run, const host::RunWatch& watch,
             const host::HostDevices& devices, const std::string& tail) {
    const vpc::RunResult& result = run.result;
    std::string out = watch.resultLines();
    host::LevelContext context = host::levelContext(pc, false);
    std::string notice;
    // Broken off at the closing key after the record was written: it is whole.
    const bool recordWritten =
        watch.closingKeyAwaited() && !run.state->ReportSkipped && run.state->reportLevel == 0;
    if (result.ctrlC) {
        out += "^C\n";
        context.how = host::LevelCase::ctrlc;
        if (recordWritten) {
            context = host::levelContext(pc, false, run.state->CurrentFileName);
            context.how = host::LevelCase::ctrlcafterreport;
        }
    } else if (result.inputEnded && recordWritten) {
        context = host::levelContext(pc, false, run.state->CurrentFileName);
        context.how = host::LevelCase::afterreport;
    } else if (result.inputEnded) {
        context.how = host::LevelCase::inputend;
    } else {
        // What the program printed as it ended, on the user's screen; the
        // shell's prompt then starts on a line of its own.
        std::string text = host::textToCursor(pc);
        if (!text.empty() && text.back() != '\n') text += '\n';
        out += text;
        if (result.level == 0) notice = host::oneTickNotice(*run.state);
    }
    context.typed = host::typedDrive(tail);
    writeOut(out);
    std::fputs(host::notTakenNotice(devices.notTaken()).c_str(), stderr);
    std::fputs(notice.c_str(), stderr);
    sayOnStderr(result.level, context);
    return withOutputChecked(result.level);
}

}  // namespace

int main(int argc, char** argv) {
    host::useUtf8();
    const host::HostOptions options = host::parseHostOptions(argc, argv, true);
    if (!options.unknown.empty()) {
        host::LevelContext context;
        context.how = host::LevelCase::option;
        context.typed = options.unknown;
        sayOnStderr(64, context);
        return 64;
    }
    if (host::answeredInfo(options, Usage, "kolvex", "Kolvex")) {
        writeOut("");
        return withOutputChecked(0);
    }
    const bool drawing = isatty(STDOUT_FILENO);
    const bool keysFromTerminal = drawing && isatty(STDIN_FILENO);
    // Nothing drawn while a person types the keys: standard error says what
    // the run waits for, where it is a terminal.
    const bool tellWaits = !drawing && isatty(STDIN_FILENO) && isatty(STDERR_FILENO);

    const std::optional<uint8_t> rows = screenRows(drawing);
    if (!rows) return terminalRefused();

    vpc::Config config = host::hostConfig(*rows, environ);
    config.environment = host::dosEnvironment(environ, options.precise);
    std::fputs(host::driveNotice(options.tail).c_str(), stderr);
    // Before the program starts, so that a wait for another run on the same
    // test folder lies outside every timed interval.
    std::optional<host::TestFolderLock> folderLock;
    if (std::optional<std::filesystem::path> folder = host::testFolder(config, options.tail))
        folderLock.emplace(*folder);

    std::unique_ptr<host::HostDevices> devices;
    host::TerminalScreen* screen = nullptr;
    if (drawing) {
        auto terminal = std::make_unique<host::TerminalScreen>(keysFromTerminal);
        screen = terminal.get();
        devices = std::move(terminal);
    } else {
        devices = std::make_unique<host::HostDevices>();
    }
    host::RunWatch watch(*devices, tellWaits);
    // The tests are over once the closing key is awaited: the next run on
    // the folder may start.
    watch.onClosingKey([&folderLock] {
        if (folderLock) folderLock->release();
    });

    config.devices = &watch;
    vpc::VirtualPc pc(std::move(config));
    devices->attach(pc);
    watch.attach(pc);
    vpc::KolvexRun run = vpc::newKolvexRun();

    const BrokenOff brokenOff{pc, run, watch, *devices, folderLock};
    if (screen)
        screen->onBreakOff([&brokenOff](int) { brokenOff.before(); },
                           [&brokenOff](int exitCode) { brokenOff.after(exitCode); });
    host::HostDevices* input = devices.get();
    host::catchEndSignals([screen, input, &brokenOff](int sig) {
        if (screen) screen->breakOff(128 + sig);
        brokenOff.before();
        input->restoreInput();
        brokenOff.after(128 + sig);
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

    vpc::runKolvex(pc, options.tail, run);

    if (screen) screen->stop();
    devices->restoreInput();
    return endOfRun(pc, run, watch, *devices, options.tail);
}
