#!/usr/bin/env python3
"""Prints the fourteen figures of each record of a Kolvex.Rpt file.

    report_figures.py REPORT     one line per record: the title, then the 14
                                 figures, tab-separated (lines 1-13 in
                                 kBytes/Sec, line 14 in MIpS)

A record is the title row with CR LF CR LF, then 25 rows of 80 characters,
each with CR LF, and one more CR LF. The figures stand where the panel puts
them: lines 1 to 13 behind their labels (columns 45-65), line 14 at row 21,
columns 29-49."""
import sys

# Each result line's name, and its numerator: its nominal kilobytes times
# 18.2, the most it can show (over one tick), as the panel's table has them.
NAMES = ["Algorithm write", "Algorithm read", "Composite NORMAL", "Buffered write",
         "Buffered read", "Composite FAST", "8 bit RAM to video", "16 bit RAM to video",
         "32 bit RAM to video", "32 bit RAM to RAM", "8 bit video to video",
         "Composite RAM/VIDEO", "Composite BUS", "Instruction rate (MIpS)"]
NUMERATORS = [18200, 36400, 54600, 36400, 36400, 72800, 36400, 72800, 72800,
              145600, 36400, 364000, 491400]

# Result line -> panel row.
ROWS = {1: 6, 2: 5, 3: 7, 4: 10, 5: 9, 6: 11, 7: 15, 8: 14, 9: 13, 10: 16,
        11: 17, 12: 18, 13: 20}
RATE_ROW, RATE_COL = 21, 29


def records(data):
    at = 0
    while at < len(data):
        end = data.find(b"\r\n\r\n", at)
        if end < 0:
            raise ValueError(f"no title record at byte {at}")
        t = end + 4 - at
        rows = [data[at + t + 82 * r: at + t + 82 * r + 80] for r in range(25)]
        if any(len(r) != 80 for r in rows) or data[at + t + 2050: at + t + 2052] != b"\r\n":
            raise ValueError(f"record at byte {at} is cut short")
        yield data[at:end].decode("cp437").strip(), rows
        at += t + 2052


def rate(text, mips=False):
    """The number in a RateText: its digit places. A tick figure is marked
    with "\xf7", a precise one (KOLVEX=PRECISE) with "=", the instruction
    rate with "\x10"."""
    if text[0:1] not in (b"\xf7", b"=", b"\x10"):
        raise ValueError(f"no rate text: {text!r}")
    # Above 65535 thousand a second the instruction rate takes positions 1-5
    # for its whole millions; they are blank otherwise.
    digits = text[1:10].decode("cp437").replace(" ", "").replace(",", "")
    return float(digits) if mips else int(digits)


def figures(rows):
    out = []
    for line in range(1, 14):
        out.append(rate(rows[ROWS[line]][45:66]))
    out.append(rate(rows[RATE_ROW][RATE_COL:RATE_COL + 21], mips=True))
    return out


def main():
    data = open(sys.argv[1], "rb").read()
    for title, rows in records(data):
        print("\t".join([title] + [str(f) for f in figures(rows)]))


if __name__ == "__main__":
    main()
