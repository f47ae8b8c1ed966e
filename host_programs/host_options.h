// The host programs' own options, taken off the command line before the rest
// becomes the DOS command tail.
#pragma once

#include <string>
#include <vector>

namespace host {

constexpr char KolvexVersion[] = "1.0B";

struct HostOptions {
    bool help = false;     // --help or -h
    bool version = false;  // --version
    bool precise = false;  // --precise (Kolvex only)
    std::string unknown;   // Kolvex: the first argument that begins with '-' and is no option
    std::string tail;      // every other argument, as DOS hands it on
};

// `kolvex` is true for Kolvex, whose arguments that begin with '-' are
// options: --precise, and any other is unknown. For Kolsnap "--precise" and
// "-x" are file names like any other argument.
HostOptions parseHostOptions(int argc, char** argv, bool kolvex);

// What the user typed where Kolvex takes its test drive: the first
// character after the command tail's separating blank, a whole UTF-8
// character; empty for an empty tail.
std::string typedDrive(const std::string& tail);

// The line (with its newline) the host Kolvex prints on standard error when
// the command tail holds more than a drive letter and its colon ("cd",
// "c d"): Kolvex takes the first character alone and ignores the rest.
// Empty otherwise, and when the first character is no letter (the run then
// ends with the sentence for that).
std::string driveNotice(const std::string& tail);

// The text --help prints: `usage`, whose last line ends where the name of
// the file that lists every level follows, then that file's path on a line
// of its own, indented by two: a path as long as the sources' folder makes
// it, so that every other line stays within 80 columns.
std::string helpText(const char* usage, const std::string& levelsFile);

// With --help the help text naming docs/levels.md of these sources, with
// --version the version line ("kolvex 1.0B (Kolvex v1.0B on a virtual
// PC)"), on standard output; true when one was printed (the program then
// ends with 0, touching nothing).
bool answeredInfo(const HostOptions& options, const char* usage, const char* program, const char* product);

// The program's DOS environment from the Linux one: only KOLVEX is handed on
// (as "KOLVEX=value"), and --precise makes it "KOLVEX=PRECISE".
std::vector<std::string> dosEnvironment(char** environment, bool precise);

}  // namespace host
