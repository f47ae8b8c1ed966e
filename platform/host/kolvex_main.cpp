// build/host/kolvex: Kolvex in this terminal, on the virtual PC with this
// host's clock, disks and memory size.
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/host/host_devices.h"
#include "platform/host/host_run.h"
#include "platform/host/machine_facts.h"
#include "platform/host/terminal_screen.h"
#include "platform/virtual/programs.h"

extern char** environ;

namespace {

void useUtf8() {
    setlocale(LC_ALL, "");
    // The glyphs of code page 437 need a UTF-8 terminal; take the C locale's
    // UTF-8 form when the user's locale has another character set.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) setlocale(LC_CTYPE, "C.UTF-8");
}

void writeOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    useUtf8();
    const bool drawing = isatty(STDOUT_FILENO);
    const bool keysFromTerminal = drawing && isatty(STDIN_FILENO);

    uint8_t rows = 25;
    if (drawing) {
        winsize size{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) {
            std::optional<uint8_t> fits = host::rowsForHeight(size.ws_row);
            if (!fits || size.ws_col < 80) {
                std::fprintf(stderr,
                             "kolvex: this terminal is %u x %u; Kolvex needs a screen of at least 80 x 25.\n",
                             size.ws_col, size.ws_row);
                return 1;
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
    config.devices = devices.get();
    vpc::VirtualPc pc(std::move(config));
    devices->attach(pc);

    host::HostDevices* input = devices.get();
    host::catchEndSignals([screen, input](int sig) {
        const char* message = sig == SIGINT ? "^C\n" : "";
        if (screen) screen->breakOff(128 + sig, message);
        input->restoreInput();
        (void)!::write(STDOUT_FILENO, message, std::strlen(message));
        _exit(128 + sig);
    });

    if (screen) {
        std::string error;
        if (!screen->start(pc, error)) {
            std::fprintf(stderr, "kolvex: %s\n", error.c_str());
            return 1;
        }
    } else {
        devices->takeInput();
    }

    vpc::KolvexRun run = vpc::runKolvex(pc, host::commandTail(argc, argv));

    if (screen) screen->stop();
    devices->restoreInput();
    const vpc::RunResult& result = run.result;
    if (result.ctrlC) {
        writeOut("^C\n");
    } else if (result.inputEnded) {
        std::fprintf(stderr, "kolvex: standard input ended before Kolvex finished\n");
    } else {
        // What the program printed as it ended, on the user's screen; the
        // shell's prompt then starts on a line of its own.
        std::string text = host::textToCursor(pc);
        if (!text.empty() && text.back() != '\n') text += '\n';
        writeOut(text);
        std::fputs(host::oneTickNotice(*run.state).c_str(), stderr);
    }
    return result.level;
}
