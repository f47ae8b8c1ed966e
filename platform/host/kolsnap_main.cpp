// build/host/kolsnap: Kolsnap capturing the terminal it runs in.
#include <langinfo.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/host/host_devices.h"
#include "platform/host/host_run.h"
#include "platform/host/machine_facts.h"
#include "platform/host/screen_grab.h"
#include "platform/virtual/programs.h"

extern char** environ;

int main(int argc, char** argv) {
    setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) setlocale(LC_CTYPE, "C.UTF-8");

    // The terminal's screen, taken before anything else can change it.
    std::optional<host::GrabbedScreen> grabbed = host::grabTerminalScreen();

    uint8_t rows = 25;
    if (grabbed) rows = host::rowsForHeight(static_cast<int>(grabbed->rows.size())).value_or(25);

    host::HostDevices devices;
    vpc::Config config = host::hostConfig(rows, environ);
    config.devices = &devices;
    vpc::VirtualPc pc(std::move(config));
    devices.attach(pc);

    // Page 0 of the colour text memory shows what the terminal shows; where
    // the terminal cannot be read it stays blank.
    if (grabbed) {
        int shown = std::min<int>(rows, static_cast<int>(grabbed->rows.size()));
        for (int row = 0; row < shown; ++row)
            for (int col = 0; col < 80; ++col)
                pc.setCell(row, col, static_cast<uint8_t>(grabbed->rows[row][col]),
                           static_cast<uint8_t>(grabbed->attrs[row][col]));
    }

    vpc::KolsnapRun run = vpc::runKolsnap(pc, host::commandTail(argc, argv));
    return run.result.level;
}
