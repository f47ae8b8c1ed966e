// The host behind the virtual PC when nothing is drawn: keys from standard
// input as DOS reads redirected input, a BIOS wait that really waits, and
// the DOS clock kept at the host's local time.
#pragma once

#include <termios.h>

#include <mutex>
#include <optional>
#include <string>

#include "platform/host/keys.h"

#include "platform/virtual/virtual_pc.h"

namespace host {

class HostDevices : public vpc::Devices {
public:
    HostDevices() = default;
    ~HostDevices() override;
    HostDevices(const HostDevices&) = delete;
    HostDevices& operator=(const HostDevices&) = delete;

    // The PC whose DOS clock the devices keep current.
    void attach(vpc::VirtualPc& pc) { pc_ = &pc; }
    // When standard input is a terminal, takes its keys one at a time without
    // echo and with Enter as CR, and reads them as a normal run's screen
    // does (arrows, Home, End, Backspace, text in UTF-8); the terminal's modes
    // come back with restoreInput or the destructor.
    void takeInput();
    void restoreInput();

    // The keys of standard input, -1 at its end: from a terminal as
    // takeInput says, otherwise its bytes as PipedKeys makes them keys.
    int readKey() override;
    void consoleWritten() override { refreshClock(); }
    void keyWait() override { refreshClock(); }
    void biosWait(uint32_t microseconds) override;

    // The characters typed or piped that code page 437 lacks, in their
    // order: no key was made of them. Safe from any thread.
    std::u32string notTaken() const;

protected:
    // DOS reads the date and time from the PC's configuration: keep them at
    // the local time. Called on the program's thread, between its DOS calls.
    void refreshClock();
    // A character that made no key, for notTaken.
    void noteNotTaken(char32_t c);
    vpc::VirtualPc* pc_ = nullptr;

private:
    // The DOS bytes of the next key typed on the terminal, or -1 at its end.
    int readTerminalKey();
    // The next key of input that is no terminal, or -1 at its end.
    int readPipedKey();

    std::optional<termios> savedInput_;
    std::string pendingKey_;  // the rest of an extended key's bytes
    PipedKeys piped_;
    mutable std::mutex notTakenMutex_;
    std::u32string notTaken_;
};

// Sleeps the whole interval, resumed after signals.
void sleepMicroseconds(uint32_t microseconds);

}  // namespace host
