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
    std::string tail;      // every other argument, as DOS hands it on
};

// `acceptPrecise` is true for Kolvex: for Kolsnap "--precise" is a file name
// like any other argument.
HostOptions parseHostOptions(int argc, char** argv, bool acceptPrecise);

// With --help the usage text and where the README is, with --version the
// version line ("kolvex 1.0B (Kolvex v1.0B on a virtual PC)"), on standard
// output; true when one was printed (the program then ends with 0, touching
// nothing).
bool answeredInfo(const HostOptions& options, const char* usage, const char* program, const char* product);

// The program's DOS environment from the Linux one: only KOLVEX is handed on
// (as "KOLVEX=value"), and --precise makes it "KOLVEX=PRECISE".
std::vector<std::string> dosEnvironment(char** environment, bool precise);

}  // namespace host
