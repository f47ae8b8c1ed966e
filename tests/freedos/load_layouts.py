#!/usr/bin/env python3
"""The figures of Kolvex runs at several load addresses, layout by layout.

    load_layouts.py RPT COM1_LOG LAYOUTS RUNS [--limit RATIO] [--rows LABEL COMMAND]

RPT holds LAYOUTS x RUNS precise records, titled "layout L run R" in that
order; COM1_LOG the probe's "LOAD ssss" line of each layout (where
KOLVEX.EXE loaded). Prints, for lines 7 to 12 and 14, each layout's median
over its runs and the largest median over the smallest, and the widest
spread of one layout's runs.

--limit: also checks the layouts: one LOAD line each, every one above the
one before by at least 64 paragraphs (a pad), below segment 1000h (loaded
low), at places within a 4 KiB page all different; every figure marked
precise ('='); and the largest median over the smallest at most RATIO on
every line. Exits 1 with a line per fault.

--rows LABEL COMMAND: prints instead the rows of a figures table
("| figure | value | command |"), one a line, named with LABEL.
"""
import re
import statistics
import sys

# Result line: its row in a record's 25 rows.
ROWS = {7: 15, 8: 14, 9: 13, 10: 16, 11: 17, 12: 18, 14: 21}
NAMES = {7: "8-bit RAM to video", 8: "16-bit RAM to video", 9: "32-bit RAM to video",
         10: "32-bit RAM to RAM", 11: "8-bit video to video", 12: "RAM/video composite",
         14: "instruction rate"}
RECORD_ROWS = 25
ROW_BYTES = 82  # 80 characters, CR LF
RECORD_BYTES = 2052  # after the title record: the rows and a CR LF
FIGURE = slice(46, 55)  # positions 1 to 9 of the rate text
MARK = 45


def records(data):
    """(title, rows) of each record: a title record ending in CR LF CR LF,
    then 25 rows and a line end."""
    at = 0
    while at < len(data):
        end = data.index(b"\r\n\r\n", at) + 4
        title = data[at:end].decode("latin-1").strip().lstrip("? ").strip()
        rows = [data[end + ROW_BYTES * r:end + ROW_BYTES * r + 80].decode("cp437")
                for r in range(RECORD_ROWS)]
        yield title, rows
        at = end + RECORD_BYTES


def figure(rows, line):
    row = rows[ROWS[line]]
    if line == 14:
        m = re.search(r"([0-9]+\.[0-9]{3})  MIpS", row)
        return float(m.group(1)) if m else None
    digits = row[FIGURE].replace(",", "").strip()
    return int(digits) if digits.isdigit() else None


def main(argv):
    if len(argv) < 5:
        sys.exit(__doc__)
    rpt, log, layouts, runs = argv[1], argv[2], int(argv[3]), int(argv[4])
    limit = rows_label = None
    rest = argv[5:]
    while rest:
        if rest[0] == "--limit" and len(rest) >= 2:
            limit, rest = float(rest[1]), rest[2:]
        elif rest[0] == "--rows" and len(rest) >= 3:
            rows_label, rows_command, rest = rest[1], rest[2], rest[3:]
        else:
            sys.exit(__doc__)
    faults = []
    with open(log, "rb") as f:
        loads = [int(m, 16) for m in re.findall(rb"^LOAD ([0-9A-F]{4})\r?$", f.read(), re.M)]
    with open(rpt, "rb") as f:
        recs = list(records(f.read()))

    if len(loads) != layouts:
        faults.append(f"{len(loads)} LOAD lines on COM1, {layouts} expected")
        loads = (loads + [0] * layouts)[:layouts]
    if len(recs) != layouts * runs:
        sys.exit(f"FAULT: {len(recs)} records, {layouts * runs} expected")
    # medians[line][layout]; widest: the largest spread of one layout's runs
    medians = {line: [] for line in ROWS}
    widest = (0, None, None)
    for l in range(layouts):
        mine = recs[l * runs:(l + 1) * runs]
        for r, (title, rows) in enumerate(mine):
            if title != f"layout {l + 1} run {r + 1}":
                faults.append(f"record {l * runs + r + 1} is titled '{title}'")
            for line in ROWS:
                if line != 14 and rows[ROWS[line]][MARK] != "=":
                    faults.append(f"{title}: line {line} is not marked precise")
        for line in ROWS:
            values = [figure(rows, line) for _, rows in mine]
            if None in values:
                faults.append(f"layout {l + 1}: line {line} shows no figure")
                values = [v for v in values if v is not None] or [0]
            medians[line].append(statistics.median(values))
            if min(values) > 0 and max(values) / min(values) > widest[0]:
                widest = (max(values) / min(values), line, l)
    ratios = {line: (max(m) / min(m) if min(m) > 0 else float("inf")) for line, m in medians.items()}

    def shown(line, value):
        return f"{value:.3f}" if line == 14 else f"{value:,.0f}"

    if rows_label:
        places = ", ".join(f"{s:04X}h" for s in loads)
        for line in ROWS:
            per = "; ".join(shown(line, v) for v in medians[line])
            print(f"| {rows_label}: line {line} ({NAMES[line]}), medians at {places} "
                  f"| {per}; largest over smallest {ratios[line]:.2f} | `{rows_command}` |")
        if widest[1] is not None:
            print(f"| {rows_label}: the runs at one load address, largest over smallest, the widest "
                  f"of every line and layout | {widest[0]:.2f} (line {widest[1]} at {loads[widest[2]]:04X}h) "
                  f"| `{rows_command}` |")
        return 0

    print("load segment | in its page | " + " | ".join(f"line {line}" for line in ROWS))
    for l in range(layouts):
        print(f"{loads[l]:04X}h | {loads[l] * 16 % 4096:03X}h | " +
              " | ".join(shown(line, medians[line][l]) for line in ROWS))
    print("largest/smallest | | " + " | ".join(f"{ratios[line]:.2f}" for line in ROWS))
    if widest[1] is not None:
        print(f"the runs at one load address spread by {widest[0]:.2f} times at most "
              f"(line {widest[1]} at {loads[widest[2]]:04X}h)")

    if limit is not None:
        for a, b in zip(loads, loads[1:]):
            if b < a + 64:
                faults.append(f"the pad moved the load segment from {a:04X}h to {b:04X}h only")
        if loads and loads[0] >= 0x1000:
            faults.append(f"KOLVEX.EXE loaded at {loads[0]:04X}h, not low: is the memory manager loaded?")
        if len({s * 16 % 4096 for s in loads}) != len(loads):
            faults.append("two layouts start at the same place within a 4 KiB page")
        for line in ROWS:
            if ratios[line] > limit:
                faults.append(f"line {line} ({NAMES[line]}): the medians across load addresses differ "
                              f"by {ratios[line]:.2f} times, at most {limit} expected")
    for f in faults:
        print(f"FAULT: {f}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
