// CONFORM.EXE: the conformance program on DOS.
#include "tests/dos/conformance.h"

extern "C" [[noreturn]] void dosMain() {
    conformance::runToFile();
    pc::dosExit(0);
}
