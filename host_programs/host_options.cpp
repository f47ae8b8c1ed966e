#include "host_programs/host_options.h"

#include <cstdio>
#include <cstring>

#include "host_programs/host_run.h"

namespace host {

HostOptions parseHostOptions(int argc, char** argv, bool kolvex) {
    HostOptions options;
    // The program name stays in front because commandTail starts at index 1: "--precise d" leaves
    // the name and "d", hence the tail " d".
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            options.help = true;
        } else if (std::strcmp(arg, "--version") == 0) {
            options.version = true;
        } else if (kolvex && std::strcmp(arg, "--precise") == 0) {
            options.precise = true;
        } else if (kolvex && arg[0] == '-') {
            // A mistyped option would name a drive of its '-' otherwise.
            if (options.unknown.empty()) options.unknown = arg;
        } else {
            rest.push_back(argv[i]);
        }
    }
    options.tail = commandTail(static_cast<int>(rest.size()), rest.data());
    return options;
}

std::string typedDrive(const std::string& tail) {
    if (tail.size() < 2) return {};
    const auto lead = static_cast<unsigned char>(tail[1]);
    // The lead byte gives the UTF-8 length: 0xC3 means 2 bytes. substr shortens the result if the
    // tail ends sooner.
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return tail.substr(1, length);
}

std::string driveNotice(const std::string& tail) {
    if (tail.size() < 3 || tail.substr(2) == ":") return {};
    const char first = tail[1];
    const char drive = static_cast<char>(first & 0xDF);
    if (drive < 'A' || drive > 'Z') return {};
    return "kolvex: only the first character of \"" + tail.substr(1) + "\" counts: the test drive is " +
           std::string(1, drive) + ":\n";
}

std::string helpText(const char* usage, const std::string& levelsFile) {
    return std::string(usage) + ":\n  " + levelsFile + "\n";
}

bool answeredInfo(const HostOptions& options, const char* usage, const char* program, const char* product) {
    if (options.help) {
        std::fputs(helpText(usage, KOLVEX_SOURCE_DIR "/docs/levels.md").c_str(), stdout);
        return true;
    }
    if (options.version) {
        std::printf("%s %s (%s v%s on a virtual PC)\n", program, KolvexVersion, product, KolvexVersion);
        return true;
    }
    return false;
}

std::vector<std::string> dosEnvironment(char** environment, bool precise) {
    std::vector<std::string> dos;
    if (precise) {
        dos.emplace_back("KOLVEX=PRECISE");
        return dos;
    }
    // The seven compared characters include '=', so a longer variable name cannot match. A null
    // environment yields an empty list.
    for (char** e = environment; e && *e; ++e)
        if (std::strncmp(*e, "KOLVEX=", 7) == 0) {
            dos.emplace_back(*e);
            break;
        }
    return dos;
}

}  // namespace host
