// The DOS and BIOS calls of the programs, edge cases included, made one by
// one through platform/pc.h, each with the registers that matter written as
// one line of text. The same source runs as CONFORM.EXE in DOSBox and
// DOSBox-X and on the virtual PC in a unit test; the outputs are compared
// there. The lines go to CONFORM.TXT with one write at the end, so that no
// output file is open while the calls run (and redirected output, which
// makes DOSBox-X trap, is not needed).
#include "tests/dos/conformance.h"

namespace conformance {

namespace {

struct Out {
    char* text;
    uint16_t size;
    uint16_t used = 0;

    void put(char c) {
        if (used < size) text[used++] = c;
    }
    void put(const char* s) {
        while (*s) put(*s++);
    }
    void hex(uint16_t v, int digits) {
        for (int i = digits - 1; i >= 0; --i) put("0123456789ABCDEF"[(v >> (4 * i)) & 0xF]);
    }
    void dec(uint16_t v) {
        char d[5];
        int n = 0;
        do {
            d[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n > 0) put(d[--n]);
    }
    // "name: CF=c AX=hhhh", the caller adds what else the call gives.
    void result(const char* name, const pc::DosResult& r) {
        put(name);
        put(": CF=");
        put(r.carry ? '1' : '0');
        put(" AX=");
        hex(r.ax, 4);
    }
    void end() { put("\r\n"); }
    void line(const char* name, const pc::DosResult& r) {
        result(name, r);
        end();
    }
    // Close and delete give AX only on failure: on success it holds whatever
    // the DOS left there.
    void outcome(const char* name, const pc::DosResult& r) {
        if (r.carry) return line(name, r);
        put(name);
        put(": CF=0");
        end();
    }
    // Function 4400h or 4406h: the word (DX) or the status (AL) it gives.
    void ioctl(const char* name, const pc::DosResult& r, bool word) {
        if (r.carry) return line(name, r);
        put(name);
        put(word ? ": CF=0 DX=" : ": CF=0 AL=");
        hex(word ? r.ax : static_cast<uint8_t>(r.ax), word ? 4 : 2);
        end();
    }
    void cursor(const char* name) {
        const pc::CellPos at = pc::biosGetCursor();
        put(name);
        put(": row ");
        dec(at.row);
        put(" col ");
        dec(at.col);
        end();
    }
};

uint8_t readCmos(uint8_t reg) {
    pc::portOut(pc::CmosIndexPort, reg);
    return pc::portIn(pc::CmosDataPort);
}

constexpr char Missing[] = "MISSING.TMP";
constexpr char NoDirectory[] = "NODIR\\X.TMP";
constexpr char NoDrive[] = "Q:\\X.TMP";
constexpr char ReadOnlyFile[] = "CF_RO.TMP";
constexpr char Plain[] = "CF_A.TMP";
constexpr char OnFullVolume[] = "D:\\CF_FULL.TMP";
constexpr char BeyondRoom[] = "D:\\CF_BIG.TMP";
constexpr char RoomProbe[] = "D:\\CF_PROBE.TMP";
constexpr char KeyFile[] = "CF_KEYS.TMP";
constexpr char Digits[] = "0123456789";
constexpr int MaxHandles = 64;

void files(Out& o) {
    using namespace pc;
    o.line("open missing file", dosOpen(Missing, OpenAccess::ReadOnly));
    o.line("open in missing directory", dosOpen(NoDirectory, OpenAccess::ReadOnly));
    o.line("open on unmapped drive", dosOpen(NoDrive, OpenAccess::ReadOnly));
    o.line("create on unmapped drive", dosCreate(NoDrive, FileAttribute::Normal));

    // A file created read-only: a handle for writing at once, then no
    // second create and no open for writing.
    DosResult r = dosCreate(ReadOnlyFile, FileAttribute::ReadOnly);
    o.line("create read-only file", r);
    if (!r.carry) {
        o.line("write to the new read-only file", dosWrite(r.ax, Digits, 4));
        dosClose(r.ax);
    }
    r = dosCreate(ReadOnlyFile, FileAttribute::Normal);
    o.line("create over read-only file", r);
    if (!r.carry) dosClose(r.ax);
    r = dosOpen(ReadOnlyFile, OpenAccess::ReadWrite);
    o.line("open read-only file for writing", r);
    if (!r.carry) dosClose(r.ax);
    r = dosOpen(ReadOnlyFile, OpenAccess::ReadOnly);
    o.line("open read-only file for reading", r);
    if (!r.carry) dosClose(r.ax);

    // Create over an existing file: it is cut to 0 bytes.
    r = dosCreate(Plain, FileAttribute::Normal);
    o.line("create new file", r);
    if (r.carry) return;
    dosWrite(r.ax, Digits, 10);
    dosClose(r.ax);
    r = dosCreate(Plain, FileAttribute::Normal);
    o.line("create over existing file", r);
    if (r.carry) return;
    uint16_t h = r.ax;
    o.line("seek end of the file created over", dosSeek(h, SeekFrom::End, 0));

    // Writing 0 bytes cuts the file at the position.
    o.line("write 10 bytes", dosWrite(h, Digits, 10));
    o.line("seek to 4", dosSeek(h, SeekFrom::Start, 4));
    o.line("write 0 bytes", dosWrite(h, Digits, 0));
    o.line("seek end after writing 0 bytes", dosSeek(h, SeekFrom::End, 0));

    // Seeks from the end, before it and past it, and reads there.
    dosSeek(h, SeekFrom::Start, 0);
    dosWrite(h, Digits, 10);
    char buffer[16] = {};
    o.line("seek end -3", dosSeek(h, SeekFrom::End, 0xFFFFFFFDu));
    r = dosRead(h, buffer, 5);
    o.result("read 5 at 3 before the end", r);
    o.put(" data=");
    for (uint16_t i = 0; !r.carry && i < r.ax && i < 5; ++i) o.put(buffer[i]);
    o.end();
    o.line("read at the end", dosRead(h, buffer, 4));
    o.line("seek end +5", dosSeek(h, SeekFrom::End, 5));
    o.line("read past the end", dosRead(h, buffer, 4));
    o.line("seek current +0 after reading past the end", dosSeek(h, SeekFrom::Current, 0));
    o.line("seek start -1", dosSeek(h, SeekFrom::Start, 0xFFFFFFFFu));
    dosSeek(h, SeekFrom::Start, 2);
    o.line("seek current -100 from 2", dosSeek(h, SeekFrom::Current, static_cast<uint32_t>(-100)));
    dosSeek(h, SeekFrom::Start, 2);
    o.line("seek end -20 from 2", dosSeek(h, SeekFrom::End, static_cast<uint32_t>(-20)));
    o.line("seek current +0 after it", dosSeek(h, SeekFrom::Current, 0));
    o.outcome("close", dosClose(h));
    o.outcome("close a closed handle", dosClose(h));
    o.line("read a closed handle", dosRead(h, buffer, 1));
    o.outcome("close handle 99", dosClose(99));

    // Handles until DOS has none left, then all closed again.
    uint16_t handles[MaxHandles];
    int opened = 0;
    for (; opened < MaxHandles; ++opened) {
        r = dosOpen(Plain, OpenAccess::ReadOnly);
        if (r.carry) break;
        handles[opened] = r.ax;
    }
    o.put("open until no handle is left: ");
    o.dec(static_cast<uint16_t>(opened));
    o.put(" opened, first handle ");
    o.dec(opened > 0 ? handles[0] : 0);
    o.put(", then");
    if (opened < MaxHandles) {
        o.put(" CF=1 AX=");
        o.hex(r.ax, 4);
    } else {
        o.put(" no failure");
    }
    o.end();
    for (int i = 0; i < opened; ++i) dosClose(handles[i]);

    // Deleting an open file, and a missing one.
    r = dosOpen(Plain, OpenAccess::ReadOnly);
    o.line("open before delete", r);
    o.outcome("delete open file", dosDelete(Plain));
    if (!r.carry) o.outcome("close the deleted file", dosClose(r.ax));
    o.line("open deleted file", dosOpen(Plain, OpenAccess::ReadOnly));
    o.outcome("delete missing file", dosDelete(Missing));
    o.outcome("delete read-only file", dosDelete(ReadOnlyFile));
}

// What a program asks before it reads a key from standard input (4400h:
// a file or a device? 4406h: is there a byte to read?), on a file of two
// bytes (written to, then opened anew, before and at its end) and on the
// console with no key typed.
void inputStatus(Out& o) {
    using namespace pc;
    DosResult r = dosCreate(KeyFile, FileAttribute::Normal);
    if (r.carry) return o.line("create the key file", r);
    dosWrite(r.ax, Digits, 2);
    o.ioctl("4400h on a file written to", dosDeviceInfo(r.ax), true);
    dosClose(r.ax);
    r = dosOpen(KeyFile, OpenAccess::ReadOnly);
    if (r.carry) return o.line("open the key file", r);
    const uint16_t h = r.ax;
    o.ioctl("4400h on a file", dosDeviceInfo(h), true);
    o.ioctl("4406h on a file before its end", dosInputStatus(h), false);
    dosSeek(h, SeekFrom::End, 0);
    o.ioctl("4406h on a file at its end", dosInputStatus(h), false);
    dosClose(h);
    dosDelete(KeyFile);
    o.ioctl("4400h on the console", dosDeviceInfo(StandardInput), true);
    o.ioctl("4406h on the console", dosInputStatus(StandardInput), false);
}

// The free space of a drive as writes of a sector's 512 bytes to file find
// it, up to limit bytes: exact wherever DOS writes whole sectors, whether a
// short write gives what fits or nothing. The file keeps what they wrote.
uint16_t roomByWrites(uint16_t file, uint16_t limit) {
    static char Sector[512];  // zeros, in .bss rather than the image
    uint16_t room = 0;
    while (room < limit) {
        const pc::DosResult r = pc::dosWrite(file, Sector, sizeof Sector);
        if (r.carry) break;
        room = static_cast<uint16_t>(room + r.ax);
        if (r.ax < sizeof Sector) break;
    }
    return room;
}

// Drive D: has FreeRoom bytes free. A write twice that large finds less
// room than it needs; the writes after it take what is left, so that the
// volume then has no free cluster: a new file takes a directory entry and
// no cluster, and a write has nowhere to go.
void fullVolume(Out& o) {
    using namespace pc;
    static char Block[2 * FreeRoom];
    DosResult big = dosCreate(BeyondRoom, FileAttribute::Normal);
    o.line("create with room for half a write", big);
    if (big.carry) return;
    o.line("write larger than the free space", dosWrite(big.ax, Block, sizeof Block));
    DosResult probe = dosCreate(RoomProbe, FileAttribute::Normal);
    if (!probe.carry) {
        o.put("free space after it: ");
        o.dec(roomByWrites(probe.ax, sizeof Block));
        o.put(" bytes");
        o.end();
    }
    const DosResult r = dosCreate(OnFullVolume, FileAttribute::Normal);
    o.line("create on a full volume", r);
    if (!r.carry) {
        o.line("write on a full volume", dosWrite(r.ax, Digits, 10));
        dosClose(r.ax);
        dosDelete(OnFullVolume);
    }
    dosClose(big.ax);
    dosDelete(BeyondRoom);
    if (!probe.carry) {
        dosClose(probe.ax);
        dosDelete(RoomProbe);
    }
}

void video(Out& o) {
    using namespace pc;
    biosSetMode(0x03);
    o.put("INT 10h 0Fh after mode 03h: AL=");
    o.hex(biosGetMode(), 2);
    o.end();
    biosSetMode(0x83);
    o.put("INT 10h 0Fh after mode 83h: AL=");
    o.hex(biosGetMode(), 2);
    o.end();
    biosSetMode(0x03);
    o.put("INT 10h 0Fh after mode 03h again: AL=");
    o.hex(biosGetMode(), 2);
    o.end();

    // DOS function 02h at the cursor, control characters obeyed.
    biosSetCursor({5, 10});
    dosPutChar('A');
    o.cursor("02h 'A' at row 5 col 10");
    dosPutChar('\r');
    o.cursor("02h CR");
    dosPutChar('\n');
    o.cursor("02h LF");
    dosPutChar('B');
    dosPutChar('C');
    dosPutChar('\b');
    o.cursor("02h 'B' 'C' BS");
    o.put("cell after BS: ");
    o.hex(peek8(ColourTextSeg, (6 * 80 + 1) * 2), 2);
    o.end();
    dosPutChar(7);
    o.cursor("02h BEL");
    biosSetCursor({7, 0});
    dosPutChar('\b');
    o.cursor("02h BS at col 0");
    biosSetCursor({8, 79});
    dosPutChar('D');
    o.cursor("02h 'D' at col 79");
    biosSetCursor({24, 0});
    dosPutChar('\n');
    o.cursor("02h LF on the last row");
    biosSetMode(0x03);
}

void machine(Out& o) {
    o.put("setting INT 11h: AX=");
    o.hex(pc::biosEquipment(), 4);
    o.end();
    const uint8_t regs[] = {pc::CmosEquipment, pc::CmosExtendedLow, pc::CmosExtendedHigh};
    for (uint8_t reg : regs) {
        o.put("setting CMOS ");
        o.hex(reg, 2);
        o.put("h: ");
        o.hex(readCmos(reg), 2);
        o.end();
    }
}

}  // namespace

uint16_t run(char* text, uint16_t size) {
    Out o{text, size};
    files(o);
    inputStatus(o);
    fullVolume(o);
    video(o);
    machine(o);
    return o.used;
}

void runToFile() {
    static char text[OutputSize];
    const uint16_t used = run(text, sizeof text);
    const pc::DosResult r = pc::dosCreate(OutputName, pc::FileAttribute::Normal);
    if (r.carry) pc::dosExit(1);
    pc::dosWrite(r.ax, text, used);
    pc::dosClose(r.ax);
}

}  // namespace conformance
