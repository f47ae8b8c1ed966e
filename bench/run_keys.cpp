// The run's keys, and the end of a key file that holds no more of them.
#include "bench/kolvex.h"

namespace bench {

namespace {

// Standard input is a file (not a device) at its end. A DOS that refuses
// either call is taken to read the console.
bool keyFileEnded() {
    const pc::DosResult info = pc::dosDeviceInfo(pc::StandardInput);
    if (info.carry || (info.ax & pc::DeviceInfoIsDevice)) return false;
    const pc::DosResult status = pc::dosInputStatus(pc::StandardInput);
    return !status.carry && static_cast<uint8_t>(status.ax) == pc::InputNotReady;
}

}  // namespace

uint8_t readRunKey(Kolvex& k) {
    if (keyFileEnded()) terminate(k, lib::LevelInputEnd);
    return pc::dosReadKey();
}

void waitForKeyOrEnd() {
    if (!keyFileEnded()) pc::dosWaitForKey();
}

}  // namespace bench
