/*
 * Moves bytes between the program and the system's descriptors. Input is pulled: fileReader hands
 * out a callback that opens its file when first called and gives up the descriptor at the end or
 * at a failure. Output goes through one loop that writes until the whole text is out, shared by
 * standard output and the chart's file. Failures of input are handed back as text, those of output
 * are printed here with the system's reason.
 */
#include "tools/report/report_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace report {

namespace {

constexpr const char* ReportName = "KOLVEX.RPT";

// A file read as a stream: opened at the first read, closed once read to
// its end or its failure, so that standard input read after it ("-") is
// never a file of ours that took descriptor 0.
struct OpenFile {
    std::string name;
    int fd = -1;
    bool tried = false;
    bool own() const { return name != "-"; }
    void close() {
        if (own() && fd >= 0) ::close(fd);
        fd = -1;
    }
    ~OpenFile() { close(); }
    long read(char* into, size_t size, std::string& why) {
        if (!tried) {
            // Set before the open, so a name that failed is not tried again. After the end or a
            // failure fd is -1 and a further call returns -1 with why untouched, so a caller must
            // stop at the first 0 or -1.
            tried = true;
            fd = own() ? ::open(name.c_str(), O_RDONLY | O_CLOEXEC) : STDIN_FILENO;
            if (fd < 0) why = std::strerror(errno);
        }
        if (fd < 0) return -1;
        for (;;) {
            const ssize_t n = ::read(fd, into, size);
            if (n > 0) return static_cast<long>(n);
            if (n < 0 && errno == EINTR) continue;
            // The reason is taken before close(), which may change errno.
            if (n < 0) why = std::strerror(errno);
            close();
            return n < 0 ? -1 : 0;
        }
    }
};

bool writeAll(int fd, const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing counts as a failure, since going round again could loop for
        // ever.
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

ByteReader fileReader(const std::string& name) {
    // Shared, so that copies of the returned reader use one descriptor and one position; it is
    // closed at the latest when the last copy goes.
    auto file = std::make_shared<OpenFile>();
    file->name = name;
    return [file](char* into, size_t size, std::string& why) { return file->read(into, size, why); };
}

std::optional<std::string> reportInThisFolder() {
    std::error_code ec;
    std::optional<std::string> best;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(".", ec)) {
        const std::string name = entry.path().filename().string();
        if (upper(name) != ReportName) continue;
        if (name == ReportName) return name;
        // Directory order is not fixed, so the smallest name is kept: of "kolvex.rpt" and
        // "Kolvex.rpt" the second wins, as 'K' sorts before 'k'.
        if (!best || name < *best) best = name;
    }
    return best;
}

size_t tableWidth() {
    struct winsize ws {};
    if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        char* end = nullptr;
        unsigned long w = std::strtoul(columns, &end, 10);
        // The whole value must be a number: "120" gives 120, while "120x", "0" and "100000" fall
        // through to 80.
        if (end != columns && *end == '\0' && w > 0 && w < 100000) return w;
    }
    return 80;
}

bool writeOutput(const std::string& text) {
    if (writeAll(STDOUT_FILENO, text)) return true;
    std::cerr << "kolvex-report: cannot write standard output: " << std::strerror(errno) << "\n";
    return false;
}

bool writeChart(const std::string& file, const std::string& svg) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool ok = fd >= 0 && writeAll(fd, svg);
    // Saved before close() can overwrite it; a failure of close() itself is reported only when the
    // writing went well.
    int why = errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        why = errno;
    }
    if (!ok) std::cerr << "kolvex-report: " << file << ": cannot write the chart: " << std::strerror(why) << "\n";
    return ok;
}

}  // namespace report
