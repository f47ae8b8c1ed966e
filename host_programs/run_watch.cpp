/*
 * Passes console and key events on to the real devices, then reads the screen to learn how far the
 * run has come. The panel on the screen marks the difference between the title wait and the
 * closing wait. The mutex guards results_ and closingKey_, which other threads may ask for.
 */
#include "host_programs/run_watch.h"

#include <unistd.h>

#include <cstring>

#include "bench/report_record.h"
#include "host_programs/result_text.h"

namespace host {

namespace {

constexpr char TitleWait[] = "kolvex: waiting for the title: type it and press Enter (Esc: no report)\n";
constexpr char ClosingWait[] = "kolvex: the run is over: press a key to end it\n";

void tell(const char* line) { (void)!::write(STDERR_FILENO, line, std::strlen(line)); }

}  // namespace

std::vector<std::string> RunWatch::screenRows() const {
    std::vector<std::string> rows;
    for (int row = 0; row < bench::RecordRows; ++row) rows.push_back(pc_->rowText(row));
    return rows;
}

void RunWatch::consoleWritten() {
    devices_.consoleWritten();
    if (!pc_) return;
    std::vector<std::string> rows = screenRows();
    // Once the panel is gone, the last results stay as they were.
    if (!panelShown(rows)) return;
    std::string results = resultLinesText(rows);
    std::lock_guard lock(mutex_);
    results_ = std::move(results);
}

void RunWatch::keyWait() {
    devices_.keyWait();
    if (!pc_) return;
    // Kolvex reads keys in two places only: title entry, before the panel
    // is drawn, and the closing key, with the panel still up.
    const bool closing = panelShown(screenRows());
    {
        std::lock_guard lock(mutex_);
        // A repeated closing wait stops here, so the hook and the message come once.
        if (closing && closingKey_) return;
        if (closing) closingKey_ = true;
    }
    // Called with the mutex released, so the hook can itself ask for resultLines or
    // closingKeyAwaited without a deadlock.
    if (closing && closingKeyHook_) closingKeyHook_();
    if (!tellWaits_) return;
    if (closing) {
        tell(ClosingWait);
    } else if (!titleWaitTold_) {
        titleWaitTold_ = true;
        tell(TitleWait);
    }
}

std::string RunWatch::resultLines() const {
    std::lock_guard lock(mutex_);
    return results_;
}

bool RunWatch::closingKeyAwaited() const {
    std::lock_guard lock(mutex_);
    return closingKey_;
}

}  // namespace host
