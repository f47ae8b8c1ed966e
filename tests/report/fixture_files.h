// The hand-made report files of tests/report/fixtures.
#pragma once

#include <string>

#include "tests/support/files.h"

inline std::string fixtureBytes(const std::string& name) {
    return testsupport::readBytes(std::string(REPORT_FIXTURES) + "/" + name);
}
