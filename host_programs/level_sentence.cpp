/*
 * Turns the level a program ended with, and what is known of the run, into one sentence for the
 * user. levelContext collects the facts from the virtual PC's records, caseOf reduces them to a
 * single LevelCase, and levelSentence picks the row of LevelMeanings that fits level, program and
 * case, then fills its placeholders. The records are read as they stand at the call, so the
 * context has to be taken after the run has ended.
 */
#include "host_programs/level_sentence.h"

#include <cstring>

namespace host {

namespace {

// The search resumes behind the inserted text, so a value that itself contains `from` cannot keep
// the loop going. `from` must not be empty: an empty one is found at every position and the loop
// would not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Capitals only: a lower-case drive character counts as no letter.
bool isLetter(char c) { return c >= 'A' && c <= 'Z'; }

// Why the host refused the file, as the table's cases name it.
LevelCase refusalCase(vpc::HostRefusal refusal) {
    using vpc::HostRefusal;
    switch (refusal) {
    case HostRefusal::none: return LevelCase::any;
    case HostRefusal::fileAppeared: return LevelCase::appeared;
    case HostRefusal::fileRemoved: return LevelCase::removed;
    case HostRefusal::folderNotWritable: return LevelCase::foldernowrite;
    case HostRefusal::fileNotWritable: return LevelCase::filenowrite;
    case HostRefusal::readOnlyFileSystem: return LevelCase::readonlyfs;
    case HostRefusal::diskFull: return LevelCase::diskfull;
    case HostRefusal::becameLink: return LevelCase::becamelink;
    case HostRefusal::other: return LevelCase::hostrefused;
    }
    return LevelCase::any;
}

// The host's words for an error number, as a sentence's clause: "input/output error".
std::string reasonText(int error) {
    // Error 0 gives an empty clause, as strerror has words even for 0.
    std::string text = error ? std::strerror(error) : "";
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// The case of a level whose sentence depends on it: how the run ended, or
// what the file layer found of the file.
LevelCase caseOf(const LevelContext& context) {
    // The order settles which case wins when several hold: a known ending beats every finding
    // about the file, then the checks go from the drive inwards to the file, so the outermost
    // obstacle is the one named.
    if (context.how != LevelCase::any) return context.how;
    if (!context.dosFile) return LevelCase::nofile;
    const std::optional<vpc::ResolvedName>& host = context.hostFile;
    if (!host) return LevelCase::any;
    if (!isLetter(host->drive)) return LevelCase::notletter;
    if (!host->driveMapped) return LevelCase::unmapped;
    if (!host->rootFound) {
        // A missing root on C: is told apart by whether `folder` is empty; rootNotFolder counts
        // for the other drives only.
        if (host->drive == 'C') return host->folder.empty() ? LevelCase::startedgone : LevelCase::currentgone;
        return host->rootNotFolder ? LevelCase::notfolder : LevelCase::nofolder;
    }
    if (!host->folderFound) return LevelCase::nosubfolder;
    if (host->linkLeavesDrive) return LevelCase::linkout;
    if (host->linkToNothing) return LevelCase::deadlink;
    if (host->readOnly) return LevelCase::readonly;
    if (host->isFolder) return LevelCase::isfolder;
    return refusalCase(host->refusal);
}

}  // namespace

LevelContext levelContext(const vpc::VirtualPc& pc, bool kolsnap, const char* file) {
    LevelContext context;
    context.kolsnap = kolsnap;
    if (file) context.dosFile = file;
    else if (!pc.records.hookCalls.empty()) context.dosFile = pc.records.hookCalls.back().fileName;
    const std::optional<vpc::ResolvedName>& resolved = pc.records.resolved;
    // The last resolved name may belong to a different file; without this comparison the sentence
    // would give that file's folder and error for this one.
    if (context.dosFile && resolved && resolved->dosName == *context.dosFile) context.hostFile = resolved;
    return context;
}

std::string levelSentence(uint8_t level, const LevelContext& context) {
    if (level == 0) return {};
    const LevelCase kase = caseOf(context);

    const LevelMeaning* found = nullptr;
    for (const LevelMeaning& m : LevelMeanings) {
        if (!(context.kolsnap ? m.kolsnap : m.kolvex) || m.level != level) continue;
        // A row for the exact case replaces whatever was found, while a row for any case is taken
        // only if nothing was. For diskfull, the diskfull row therefore wins whether it stands
        // before or after the general one.
        if (m.when == LevelCase::any ? !found : kase == m.when) found = &m;
    }
    if (!found) {
        bool listed = false;
        // Rows of both programs count here, so a level listed only for the other program, or only
        // for cases that do not apply, stays without a sentence.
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
    const std::optional<vpc::ResolvedName>& host = context.hostFile;
    std::string drive(1, host ? host->drive : 'C');
    if (context.dosFile) file = *context.dosFile;
    // On an unmapped drive the name as DOS knows it and the words "its folder" stay in place.
    if (host && host->driveMapped) {
        if (!host->file.empty()) file = host->file.string();
        dir = host->folder.string();
    }
    replaceAll(text, "{program}", program);
    replaceAll(text, "{level}", std::to_string(level));
    replaceAll(text, "{file}", file);
    replaceAll(text, "{dir}", dir);
    replaceAll(text, "{drive}", drive);
    replaceAll(text, "{typed}", context.typed.empty() ? drive : context.typed);
    replaceAll(text, "{reason}", reasonText(host ? host->hostError : 0));
    return text;
}

}  // namespace host
