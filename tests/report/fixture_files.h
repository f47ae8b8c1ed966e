// The report files the tests read: the hand-made ones of
// tests/report/fixtures, and the files of the built-in reference records.
#pragma once

#include <string>

#include "tests/support/files.h"

inline std::string fixtureBytes(const std::string& name) {
    return testsupport::readBytes(std::string(REPORT_FIXTURES) + "/" + name);
}

// KOLVEX.EXE in DOSBox 0.74-3 at fixed 3000, 10000 and 30000 cycles: three
// records of tick figures, the first of the built-in references.
inline std::string dosboxReferenceBytes() { return testsupport::readBytes(REFERENCES_FILE); }

// KOLVEX.EXE on FreeDOS under QEMU at icount shift 7, 5 and 3, a default and a
// precise run each: the built-in references after the DOSBox ones.
inline std::string qemuReferenceBytes() { return testsupport::readBytes(QEMU_REFERENCES_FILE); }
