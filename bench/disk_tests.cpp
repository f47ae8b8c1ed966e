// The disk transfer tests: result lines 1 to 6, a write and a read with a
// fixed mix of block sizes, then a write and a read in whole buffers.
#include "bench/kolvex.h"
#include "bench/result_lines.h"

namespace bench {

namespace {

constexpr uint32_t PatternWord = 0xAAE7CCFF;
constexpr uint16_t BufferWords = BufferSize / 4;

// One pass of the algorithm tests: 32768 bytes in mixed requests.
constexpr uint16_t BlockSequence[] = {4096, 8192, 1024, 1024, 1024, 1024, 16384};
constexpr int AlgorithmPasses = 31;
constexpr int BufferedBlocks = 61;

constexpr uint32_t sequenceBytes() {
    uint32_t sum = 0;
    for (uint16_t block : BlockSequence) sum += block;
    return sum;
}
static_assert(sequenceBytes() == BufferSize, "one pass moves one buffer's worth");

uint32_t rotateLeft(uint32_t value, unsigned bits) {
    return (value << bits) | (value >> (32 - bits));
}

void storeWord(uint8_t* buffer, uint16_t index, uint32_t word) {
    uint8_t* at = buffer + 4u * index;
    at[0] = static_cast<uint8_t>(word);
    at[1] = static_cast<uint8_t>(word >> 8);
    at[2] = static_cast<uint8_t>(word >> 16);
    at[3] = static_cast<uint8_t>(word >> 24);
}

// Data that changes from word to word, so no layer below DOS can shortcut
// the algorithm tests: the tick count, shifted out of the low half by a
// varying amount, the word's own offset and a rotating pattern.
void fillVaryingPattern(Kolvex& k) {
    uint8_t* buffer = k.mem.TransferBuffer;
    // The buffer's offset in the program's data: its 16-bit address there.
    uint16_t base = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(buffer));
    uint32_t w = 0;
    uint32_t p = PatternWord;
    for (uint16_t word = 0; word < BufferWords; ++word) {
        uint16_t remaining = static_cast<uint16_t>(BufferWords - word);
        w = (w & 0xFFFF0000u) | (pc::readTickCount() & 0xFFFFu);
        w <<= remaining % 32;
        w = (w & 0xFFFF0000u) | static_cast<uint16_t>(base + 4u * word);
        w ^= p;
        storeWord(buffer, word, w);
        p = rotateLeft(p, 3);
    }
}

void fillConstantPattern(Kolvex& k) {
    for (uint16_t word = 0; word < BufferWords; ++word)
        storeWord(k.mem.TransferBuffer, word, PatternWord);
}

// A failing DOS call ends the run with its own code; the test file is left
// as it is for DOS to close.
void check(Kolvex& k, pc::DosResult result) { lib::checkDos(k.rt, result); }

void createTestFile(Kolvex& k) {
    k.CurrentFileName = k.TestPath;
    pc::DosResult created = pc::dosCreate(k.TestPath, pc::FileAttribute::Normal);
    check(k, created);
    k.FileHandle = created.ax;
}

void openTestFile(Kolvex& k) {
    k.CurrentFileName = k.TestPath;
    pc::DosResult opened = pc::dosOpen(k.TestPath, pc::OpenAccess::ReadOnly);
    check(k, opened);
    k.FileHandle = opened.ax;
}

void closeTestFile(Kolvex& k) { check(k, pc::dosClose(k.FileHandle)); }

void deleteTestFile(Kolvex& k) {
    k.CurrentFileName = k.TestPath;
    check(k, pc::dosDelete(k.TestPath));
}

void writeBlock(Kolvex& k, uint16_t bytes) {
    pc::DosResult written = pc::dosWrite(k.FileHandle, k.mem.TransferBuffer, bytes);
    check(k, written);
    if (written.ax != bytes) terminate(k, lib::LevelShortWrite);
}

void readBlock(Kolvex& k, uint16_t bytes) {
    pc::DosResult read = pc::dosRead(k.FileHandle, k.mem.TransferBuffer, bytes);
    check(k, read);
    if (read.ax != bytes) terminate(k, lib::LevelShortRead);
}

void writeSequencePasses(Kolvex& k) {
    for (int pass = 0; pass < AlgorithmPasses; ++pass)
        for (uint16_t block : BlockSequence) writeBlock(k, block);
}

void readSequencePasses(Kolvex& k) {
    for (int pass = 0; pass < AlgorithmPasses; ++pass)
        for (uint16_t block : BlockSequence) readBlock(k, block);
}

}  // namespace

void runDiskTests(Kolvex& k) {
    fillVaryingPattern(k);
    createTestFile(k);
    runTimedTest(k, AlgorithmWrite, [&] { writeSequencePasses(k); });
    closeTestFile(k);
    openTestFile(k);
    runTimedTest(k, AlgorithmRead, [&] {
        readSequencePasses(k);
        check(k, pc::dosSeek(k.FileHandle, pc::SeekFrom::Start, 0));
        readSequencePasses(k);
    });
    closeTestFile(k);
    runComposite(k, AlgorithmComposite);
    deleteTestFile(k);

    fillConstantPattern(k);
    createTestFile(k);
    runTimedTest(k, BufferedWrite, [&] {
        for (int block = 0; block < BufferedBlocks; ++block) writeBlock(k, BufferSize);
    });
    closeTestFile(k);
    openTestFile(k);
    runTimedTest(k, BufferedRead, [&] {
        for (int block = 0; block < BufferedBlocks; ++block) readBlock(k, BufferSize);
    });
    closeTestFile(k);
    runComposite(k, BufferedComposite);
    deleteTestFile(k);
}

}  // namespace bench
