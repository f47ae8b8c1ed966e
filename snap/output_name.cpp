// OutputName from the command tail: the first word after the separating
// blank, in capitals, or the default name.
#include "snap/kolsnap.h"

namespace snap {

namespace {

char toCapital(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; }

// Copies up to the first blank or the end of the source. A name longer than
// OutputName can hold is refused rather than cut short: a shortened name
// could be another file.
void copyName(Kolsnap& s, pc::FarPtr source, uint8_t length, bool fromTail) {
    uint8_t n = 0;
    for (uint8_t i = 0; i < length; ++i) {
        const char ch = fromTail ? static_cast<char>(pc::peek8(source.seg, static_cast<uint16_t>(source.off + i)))
                                 : DefaultName[i];
        if (ch == ' ') break;
        if (n == OutputNameSize - 1) endRun(s, NameTooLongLevel);
        s.OutputName[n++] = toCapital(ch);
    }
    s.OutputName[n] = 0;
    s.outputLength = n;
}

}  // namespace

void takeOutputName(Kolsnap& s) {
    const pc::FarPtr tail = pc::dosGetDta();
    const uint8_t length = pc::peek8(tail.seg, tail.off);
    if (length == 0) {
        copyName(s, tail, sizeof(DefaultName) - 1, false);
        return;
    }
    // Skip the length byte and the blank after the program's name.
    const pc::FarPtr source = {tail.seg, static_cast<uint16_t>(tail.off + 2)};
    copyName(s, source, static_cast<uint8_t>(length - 1), true);
}

}  // namespace snap
