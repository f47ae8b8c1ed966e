// build/host/kolsnap: Kolsnap capturing the terminal it runs in.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "host_programs/host_options.h"
#include "host_programs/host_run.h"
#include "host_programs/level_sentence.h"
#include "lib/runtime.h"
#include "platform/host/host_devices.h"
#include "platform/host/machine_facts.h"
#include "platform/host/screen_grab.h"
#include "platform/virtual/programs.h"

extern char** environ;

namespace {

constexpr char Usage[] =
    "Usage: kolsnap [FILE]\n"
    "\n"
    "Kolsnap, Kolvex's companion, on a virtual PC: it appends the first ten rows\n"
    "of the screen it runs in, under a dated header, to FILE (KOLSNAP.TXT in the\n"
    "current directory unless named; a name without a drive is in the current\n"
    "directory, D:NAME on the folder of DOS_DRIVE_D). The name is DOS's: cut to\n"
    "eight characters and a three-character extension, in capitals, so that\n"
    "after.txt is written as AFTER.TXT. The screen it reads is the tmux pane or\n"
    "the Linux virtual console it runs in; anywhere else it writes nothing and\n"
    "ends with level 96.\n"
    "\n"
    "  -h, --help   show this text and exit\n"
    "  --version    show the version and exit\n"
    "Any other argument goes to Kolsnap as its DOS command tail.\n"
    "\n"
    "Environment: DOS_DRIVE_<L>=DIR maps drive L: to the folder DIR (C: is the\n"
    "current directory).\n"
    "\n"
    "The file is code page 437 text with CR LF line ends: iconv -f CP437 -t UTF-8\n"
    "shows it.\n"
    "\n"
    "Exit level: 0 when the rows were appended. Any other level ends with a\n"
    "sentence on standard error saying what went wrong and what to do: a DOS\n"
    "error code (3 path not found, 5 access denied, ...), 96 no screen to read,\n"
    "98, 99 or 103 of Kolsnap's own. docs/levels.md in the Kolvex sources\n"
    "lists them all";

}  // namespace

// Takes a picture of the terminal, copies it into the virtual PC's text screen and runs Kolsnap on
// that. The options come first, so --help and --version answer even where no screen can be read.
int main(int argc, char** argv) {
    host::useUtf8();

    // With false, arguments that begin with '-' other than the help and version switches stay in
    // the tail as file names.
    const host::HostOptions options = host::parseHostOptions(argc, argv, false);
    if (host::answeredInfo(options, Usage, "kolsnap", "Kolsnap of Kolvex")) return 0;

    // The terminal's screen, taken before anything else can change it.
    std::optional<host::GrabbedScreen> grabbed = host::grabTerminalScreen();
    if (!grabbed) {
        // Ten blank rows would read as a capture: write nothing instead.
        host::LevelContext context;
        // Selects Kolsnap's rows of the level table; the default would look the level up among
        // Kolvex's.
        context.kolsnap = true;
        std::fprintf(stderr, "%s\n", host::levelSentence(lib::LevelNoScreen, context).c_str());
        return lib::LevelNoScreen;
    }

    // A height for which rowsForHeight has no answer falls back to 25 rows.
    uint8_t rows = host::rowsForHeight(static_cast<int>(grabbed->rows.size())).value_or(25);

    // Declared before pc so that it is destroyed after it: the configuration holds a plain pointer
    // to these devices. Attaching comes last because it needs the finished pc.
    host::HostDevices devices;
    vpc::Config config = host::hostConfig(rows, environ);
    config.devices = &devices;
    vpc::VirtualPc pc(std::move(config));
    devices.attach(pc);

    // Page 0 of the colour text memory shows what the terminal shows.
    int shown = std::min<int>(rows, static_cast<int>(grabbed->rows.size()));
    // The smaller of the two heights bounds the copy: 30 grabbed rows on a 25-row screen copy 25,
    // while 20 grabbed rows leave the last five as they were. The width is not checked here, so
    // each copied row must hold 80 characters and 80 attributes.
    for (int row = 0; row < shown; ++row)
        for (int col = 0; col < 80; ++col)
            pc.setCell(row, col, static_cast<uint8_t>(grabbed->rows[row][col]),
                       static_cast<uint8_t>(grabbed->attrs[row][col]));

    vpc::KolsnapRun run = vpc::runKolsnap(pc, options.tail);
    // Built after the run, since the context comes from the file records that the run left in pc.
    std::string sentence = host::levelSentence(run.result.level, host::levelContext(pc, true));
    // Level 0 gives an empty sentence, so a normal end prints nothing here.
    if (!sentence.empty()) std::fprintf(stderr, "%s\n", sentence.c_str());
    return run.result.level;
}
