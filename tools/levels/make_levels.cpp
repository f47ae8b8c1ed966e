// make_levels: what the build makes of the one table of levels.
//   make_levels header TABLE OUT            the C++ table of the host programs
//   make_levels manual TABLE TEMPLATE OUT   KOLVEX.TXT, the DOS manual
//   make_levels doc TABLE DOC [--write]     fails unless DOC is docs/levels.md
//                                           as made from TABLE (--write: makes it)
// Ends with 0, or 1 and a message on standard error; 2 for a wrong command.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "tools/levels/levels.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    return {std::istreambuf_iterator<char>(in), {}};
}

// The file's folder is made when it is missing, as in a fresh build tree.
void writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) throw std::runtime_error(path + ": cannot be written");
}

// Unchanged contents keep the file's time, so that nothing rebuilds for nothing.
void writeIfChanged(const std::string& path, const std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (in && std::string(std::istreambuf_iterator<char>(in), {}) == bytes) return;
    writeFile(path, bytes);
}

int run(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!(mode == "header" && argc == 4) && !(mode == "manual" && argc == 5) &&
        !(mode == "doc" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "--write")))) {
        std::cerr << "usage: make_levels header TABLE OUT | manual TABLE TEMPLATE OUT | doc TABLE DOC [--write]\n";
        return 2;
    }
    const std::vector<levels::Row> rows = levels::parseTable(readFile(argv[2]), argv[2]);
    if (mode == "header") {
        writeIfChanged(argv[3], levels::cppTable(rows));
    } else if (mode == "manual") {
        writeFile(argv[4], levels::manual(rows, readFile(argv[3]), argv[3]));
    } else if (argc == 5) {
        writeIfChanged(argv[3], levels::levelsDocument(rows));
    } else if (readFile(argv[3]) != levels::levelsDocument(rows)) {
        std::cerr << argv[3] << " is not what " << argv[2]
                  << " makes of it: cmake --build --preset host --target levels_doc makes it again\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "make_levels: " << e.what() << "\n";
        return 1;
    }
}
