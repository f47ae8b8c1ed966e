/*
 * Turns standard input into the key bytes a DOS program reads, by one of two paths: readKey
 * decodes terminal sequences while savedInput_ holds the terminal's modes, and otherwise feeds raw
 * bytes to piped_. So takeInput has to come before the first readKey if a terminal is to be read
 * as one. Both paths empty pendingKey_ one byte a call before they read more, which gives the
 * second byte of an extended key to the following call.
 */
#include "platform/host/host_devices.h"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include "platform/host/keys.h"
#include "platform/host/machine_facts.h"

namespace host {

HostDevices::~HostDevices() { restoreInput(); }

void HostDevices::takeInput() {
    termios modes{};
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &modes) != 0) return;
    savedInput_ = modes;
    modes.c_lflag &= ~(ICANON | ECHO);
    // Enter must arrive as the CR that DOS reads, not turned into LF.
    modes.c_iflag &= ~(ICRNL | INLCR | IGNCR);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

void HostDevices::restoreInput() {
    // The reset below makes a second call, such as the destructor's after an explicit restore, do
    // nothing; it also sends later readKey calls down the piped path.
    if (!savedInput_) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &*savedInput_);
    savedInput_.reset();
}

namespace {

int readByte() {
    unsigned char byte = 0;
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && errno == EINTR) continue;
        return -1;
    }
}

// The next byte if one comes within the delay that tells Esc alone from the
// start of a key's escape sequence, else -1.
int readByteSoon() {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    int ready;
    // A signal starts the full delay again.
    while ((ready = ::poll(&fd, 1, EscapeDelayMs)) < 0 && errno == EINTR) {
    }
    return ready > 0 ? readByte() : -1;
}

}  // namespace

int HostDevices::readKey() {
    if (!savedInput_) return readPipedKey();
    return readTerminalKey();
}

int HostDevices::readPipedKey() {
    for (;;) {
        if (!pendingKey_.empty()) {
            auto b = static_cast<uint8_t>(pendingKey_[0]);
            pendingKey_.erase(0, 1);
            return b;
        }
        const int byte = readByte();
        if (byte < 0) {
            // Input has ended, but piped_ may still hold bytes back: they are handed out first,
            // and -1 follows once it gives none.
            pendingKey_ = piped_.end();
            if (pendingKey_.empty()) return -1;
            continue;
        }
        std::u32string lacking;
        pendingKey_ = piped_.take(static_cast<uint8_t>(byte), lacking);
        for (char32_t c : lacking) noteNotTaken(c);
    }
}

std::u32string HostDevices::notTaken() const {
    std::lock_guard lock(notTakenMutex_);
    return notTaken_;
}

void HostDevices::noteNotTaken(char32_t c) {
    std::lock_guard lock(notTakenMutex_);
    notTaken_ += c;
}

int HostDevices::readTerminalKey() {
    for (;;) {
        if (!pendingKey_.empty()) {
            auto b = static_cast<uint8_t>(pendingKey_[0]);
            pendingKey_.erase(0, 1);
            return b;
        }
        int first = readByte();
        if (first < 0) return -1;
        std::string bytes(1, static_cast<char>(first));
        if (first == 0x1B) {
            int next = readByteSoon();
            if (next < 0) return 0x1B;  // Esc alone
            bytes += static_cast<char>(next);
            // Up arrow arrives as 1Bh 5Bh 41h, and 41h ends the loop. The '[' (5Bh) lies in the
            // final-byte range too, so it is added before the loop and not tested there.
            if (next == '[' || next == 'O') {
                // Parameters, then the final byte of the sequence.
                for (int c; (c = readByteSoon()) >= 0;) {
                    bytes += static_cast<char>(c);
                    if (c >= 0x40 && c <= 0x7E) break;
                }
            }
        } else if (first >= 0xC0) {
            // The continuation bytes of a UTF-8 character.
            int more = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : 1;
            // A lead byte of E2h asks for 2 more; if one fails to come in time, the shortened
            // sequence is still passed on.
            for (int i = 0; i < more; ++i) {
                int c = readByteSoon();
                if (c < 0) break;
                bytes += static_cast<char>(c);
            }
        }
        char32_t lacking = 0;
        pendingKey_ = terminalKeyBytes(bytes, &lacking);
        if (lacking) noteNotTaken(lacking);
        // A sequence DOS has no key for gives nothing: read the next key.
    }
}

void HostDevices::biosWait(uint32_t microseconds) { sleepMicroseconds(microseconds); }

void HostDevices::refreshClock() {
    if (pc_) localDosClock(pc_->config().date, pc_->config().time);
}

void sleepMicroseconds(uint32_t microseconds) {
    // 1500000 us becomes 1 s and 500000000 ns; the remainder keeps the nanoseconds below the
    // 1000000000 at which nanosleep refuses them.
    timespec left{static_cast<time_t>(microseconds / 1000000), static_cast<long>(microseconds % 1000000) * 1000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace host
