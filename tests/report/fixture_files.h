// The hand-made report files of tests/report/fixtures.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

inline std::string fixtureBytes(const std::string& name) {
    std::ifstream in(std::string(REPORT_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
