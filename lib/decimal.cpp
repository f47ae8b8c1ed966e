// Decimal digits of small unsigned numbers into the shared DigitText, every
// digit written, leading zeros included; blanking is each caller's business.
#include "lib/runtime.h"

namespace lib {

void wordToDigits(Runtime& rt, uint16_t value) {
    pushFrame(rt, value);
    uint16_t v = value;
    rt.DigitText[0] = DigitTable[v / 10000];
    v %= 10000;
    rt.DigitText[1] = DigitTable[v / 1000];
    v %= 1000;
    rt.DigitText[2] = DigitTable[v / 100];
    v %= 100;
    rt.DigitText[3] = DigitTable[v / 10];
    rt.DigitText[4] = DigitTable[v % 10];
    popFrame(rt);
}

void byteToDigits(Runtime& rt, uint8_t value) {
    pushFrame(rt, value);
    // The first two characters keep what the previous call left.
    rt.DigitText[2] = DigitTable[value / 100];
    rt.DigitText[3] = DigitTable[(value % 100) / 10];
    rt.DigitText[4] = DigitTable[value % 10];
    popFrame(rt);
}

}  // namespace lib
