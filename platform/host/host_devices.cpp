#include "platform/host/host_devices.h"

#include <errno.h>
#include <time.h>
#include <unistd.h>

#include "platform/host/machine_facts.h"

namespace host {

HostDevices::~HostDevices() { restoreInput(); }

void HostDevices::takeInput() {
    termios modes{};
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &modes) != 0) return;
    savedInput_ = modes;
    modes.c_lflag &= ~(ICANON | ECHO);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

void HostDevices::restoreInput() {
    if (!savedInput_) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &*savedInput_);
    savedInput_.reset();
}

int HostDevices::readKey() {
    unsigned char byte = 0;
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && errno == EINTR) continue;
        return -1;
    }
}

void HostDevices::biosWait(uint32_t microseconds) { sleepMicroseconds(microseconds); }

void HostDevices::refreshClock() {
    if (pc_) localDosClock(pc_->config().date, pc_->config().time);
}

void sleepMicroseconds(uint32_t microseconds) {
    timespec left{static_cast<time_t>(microseconds / 1000000), static_cast<long>(microseconds % 1000000) * 1000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace host
