/*
 * Splits a host command line into switches the host program acts on and the DOS command tail, and
 * reduces the host's environment to at most one KOLVEX entry.
 */
#include "platform/host/host_options.h"

#include <cstring>

namespace host {

HostOptions parseHostOptions(int argc, char** argv, bool acceptPrecise) {
    HostOptions options;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            options.help = true;
        } else if (std::strcmp(arg, "--version") == 0) {
            options.version = true;
        } else if (acceptPrecise && std::strcmp(arg, "--precise") == 0) {
            options.precise = true;
        } else {
            // As DOS builds the tail: one blank before each argument.
            options.tail += ' ';
            // Without acceptPrecise, --precise also lands here and reaches the program.
            options.tail += arg;
        }
    }
    return options;
}

std::vector<std::string> dosEnvironment(char** environment, bool precise) {
    std::vector<std::string> dos;
    if (precise) {
        dos.emplace_back("KOLVEX=PRECISE");
        return dos;
    }
    // The seven characters compared include the '=', so KOLVEX2=x does not match.
    for (char** e = environment; e && *e; ++e)
        if (std::strncmp(*e, "KOLVEX=", 7) == 0) {
            dos.emplace_back(*e);
            break;
        }
    return dos;
}

}  // namespace host
