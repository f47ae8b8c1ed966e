// What the host Kolvex follows of its run from the screen the program
// writes: the result lines on its panel, so that they can stay on the
// user's terminal or file once the panel is gone, and which key the program
// waits for. It stands between the virtual PC and the host's devices, and
// every call goes on to them.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "platform/virtual/virtual_pc.h"

namespace host {

class RunWatch : public vpc::Devices {
public:
    // With `tellWaits` the watch says on standard error, one line each, when
    // the program first waits for its title and for its closing key: for a
    // run that draws nothing while a person types its keys.
    RunWatch(vpc::Devices& devices, bool tellWaits) : devices_(devices), tellWaits_(tellWaits) {}

    // The PC whose screen is watched, before its program runs.
    void attach(vpc::VirtualPc& pc) { pc_ = &pc; }
    // Called once, on the program's thread, when the program first waits
    // for its closing key: the tests are over.
    void onClosingKey(std::function<void()> hook) { closingKeyHook_ = std::move(hook); }

    int readKey() override { return devices_.readKey(); }
    void consoleWritten() override;
    void keyWait() override;
    void poll() override { devices_.poll(); }
    void biosWait(uint32_t microseconds) override { devices_.biosWait(microseconds); }
    void bell() override { devices_.bell(); }

    // The result lines filled when the program last wrote to the console
    // with its panel shown (host_programs/result_text.h); empty when the
    // run never got as far as its panel. Safe from any thread.
    std::string resultLines() const;
    // True once the program has waited for its closing key.
    bool closingKeyAwaited() const;

private:
    std::vector<std::string> screenRows() const;

    vpc::Devices& devices_;
    const bool tellWaits_;
    vpc::VirtualPc* pc_ = nullptr;
    bool titleWaitTold_ = false;
    std::function<void()> closingKeyHook_;
    mutable std::mutex mutex_;
    std::string results_;
    bool closingKey_ = false;
};

}  // namespace host
