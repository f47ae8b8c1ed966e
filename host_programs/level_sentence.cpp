#include "host_programs/level_sentence.h"

#include <sys/stat.h>

#include <cctype>
#include <system_error>

#include "host_programs/levels_table.h"

namespace host {
namespace fs = std::filesystem;

namespace {

struct Place {
    char drive = 'C';
    bool mapped = false;
    fs::path dir;   // the host folder the file is in
    fs::path file;  // the file itself, named as DOS creates it (capitals)
};

// Where a DOS name lands on the host: its drive's folder and the folders of
// the name below it, as the virtual PC's file layer maps them.
Place placeOf(const std::string& dosName, const std::map<char, fs::path>& drives) {
    Place place;
    std::string rest = dosName;
    if (rest.size() >= 2 && rest[1] == ':') {
        place.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
        rest = rest.substr(2);
    }
    auto root = drives.find(place.drive);
    place.mapped = root != drives.end();
    if (!place.mapped) return place;
    place.dir = root->second;
    std::string part;
    std::string last;
    for (size_t i = 0; i <= rest.size(); ++i) {
        char c = i < rest.size() ? rest[i] : '\\';
        if (c == '\\' || c == '/') {
            // DOS drops the blanks after a name.
            part.erase(part.find_last_not_of(' ') + 1);
            if (!last.empty() && last != ".") place.dir /= last;
            last = part;
            part.clear();
        } else {
            part += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    place.file = place.dir / last;
    return place;
}

bool readOnlyFile(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::string levelSentence(uint8_t level, const LevelContext& context) {
    if (level == 0) return {};
    std::optional<Place> place;
    if (context.dosFile) place = placeOf(*context.dosFile, context.drives);

    // The case this ending is, for a level whose sentence depends on it.
    std::string kase = context.how;
    if (kase.empty() && !place) kase = "nofile";
    if (kase.empty() && place) {
        std::error_code ec;
        if (!place->mapped)
            kase = "unmapped";
        else if (!fs::is_directory(place->dir, ec))
            kase = "nofolder";
        else if (readOnlyFile(place->file))
            kase = "readonly";
    }

    const LevelMeaning* found = nullptr;
    for (const LevelMeaning& m : LevelMeanings) {
        if (!(context.kolsnap ? m.kolsnap : m.kolvex) || m.level != level) continue;
        if (*m.when == '\0' ? !found : kase == m.when) found = &m;
    }
    if (!found) {
        bool listed = false;
        for (const LevelMeaning& m : LevelMeanings) listed |= m.level == level;
        // A DOS code the table does not name has the line for any other code.
        if (!listed)
            for (const LevelMeaning& m : LevelMeanings)
                if (m.level == -1) found = &m;
    }
    if (!found || !*found->host) return {};

    std::string text = found->host;
    const char* program = context.kolsnap ? "kolsnap" : "kolvex";
    std::string file = "the file", dir = "its folder";
    std::string drive(1, place ? place->drive : 'C');
    if (place && place->mapped) {
        file = place->file.string();
        dir = place->dir.string();
    } else if (context.dosFile) {
        file = *context.dosFile;
    }
    replaceAll(text, "{program}", program);
    replaceAll(text, "{level}", std::to_string(level));
    replaceAll(text, "{file}", file);
    replaceAll(text, "{dir}", dir);
    replaceAll(text, "{drive}", drive);
    return text;
}

}  // namespace host
