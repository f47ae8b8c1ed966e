#include "host_programs/host_run.h"

#include <langinfo.h>
#include <locale.h>
#include <signal.h>

#include <cstring>
#include <thread>

#include "bench/result_lines.h"
#include "codepage/cp437.h"

namespace host {

void useUtf8() {
    setlocale(LC_ALL, "");
    // Only character handling is replaced; the user's other locale categories stay.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) setlocale(LC_CTYPE, "C.UTF-8");
}

std::string commandTail(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        tail += ' ';
        tail += argv[i];
    }
    return tail;
}

std::string textToCursor(vpc::VirtualPc& pc) {
    pc::CellPos cursor = pc.cursor();
    int rows = pc.config().rows;
    std::string text;
    for (int row = 0; row <= cursor.row && row < rows; ++row) {
        std::string line = pc.rowText(row);
        if (row == cursor.row) line.resize(cursor.col);
        for (char& c : line)
            if (c == '\0') c = ' ';
        line.erase(line.find_last_not_of(' ') + 1);
        if (row == cursor.row && line.empty()) break;
        text += codepage::cp437ToUtf8(line);
        if (row < cursor.row) text += '\n';
    }
    return text;
}

std::string oneTickNotice(const bench::Kolvex& k) {
    if (k.clock == bench::TransferClock::TimerChip) return "";
    for (int line = 0; line < bench::ResultLineCount; ++line) {
        if (bench::ResultLines[line].divisor != bench::Divisor::Own || k.lineTicks[line] != 1) continue;
        // Under 80 columns, so that it stays one line on the terminal.
        return "kolvex: a transfer line ended within one tick (55 ms); see kolvex --precise\n";
    }
    return "";
}

std::string notTakenNotice(const std::u32string& lacking) {
    if (lacking.empty()) return "";
    std::u32string named;
    for (char32_t c : lacking)
        if (named.find(c) == std::u32string::npos) named += c;
    std::string line = "kolvex: code page 437 has no";
    for (char32_t c : named) {
        line += ' ';
        codepage::appendUtf8(line, c);
    }
    return line + ": " + (named.size() == 1 ? "that character was" : "those characters were") + " not taken\n";
}

void catchEndSignals(std::function<void(int)> onSignal) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
    // Threads inherit this mask. One started earlier could still take the signal with its default
    // action and end the process before onSignal runs.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // The detached thread outlives this call, so it owns its copies of the set and the handler.
    std::thread([set, onSignal = std::move(onSignal)] {
        int sig = 0;
        while (sigwait(&set, &sig) != 0) {
        }
        onSignal(sig);
    }).detach();
}

}  // namespace host
