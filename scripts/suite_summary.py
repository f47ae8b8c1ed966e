#!/usr/bin/env python3
"""scripts/test.sh's last line: every suite's counts and the verdict.

    suite_summary.py NAME STATUS SECONDS LOG RESULTS [NAME STATUS ...]

Five words a suite: its name, the exit status of its command, its seconds,
its whole output (LOG) and the folder (RESULTS) where its command left what
it counted, in machine-readable files only:

  *.xml  JUnit reports (ctest --output-junit, node --test-reporter=junit).
         A report named after a case of another report (web_page.xml beside
         ctest's case web_page) holds that case's own cases: they are
         counted in its place.
  *.tsv  scripts/fuzz.sh's table of its targets (a header line, then one
         target a line).

Prints an empty line and "Summary: ..." and exits 0 when every suite
passed, else 1. A suite passed when its command ended with 0, counted at
least one case or fuzz target and none of them failed. A skipped case is
shown with the reason it printed (its "...: skipped" line) and is not a
failure; a case that ctest did not run for another reason (no such
program, a required file missing) is one.
"""

import csv
import os
import re
import sys
import xml.etree.ElementTree as ET
from dataclasses import dataclass, field

# ctest marks a case "notrun" both when the case skipped itself and when
# ctest could not start it; only these messages are skips.
CTEST_SKIPS = ("SKIP_RETURN_CODE=", "SKIP_REGULAR_EXPRESSION_MATCHED")
NAMES_SHOWN = 6


@dataclass
class Case:
    name: str
    outcome: str  # passed, failed or skipped
    reason: str = ""  # a skipped case's reason
    cases: list = field(default_factory=list)  # its own cases, when a report holds them


@dataclass
class Suite:
    name: str
    status: int
    seconds: str
    log: str
    cases: list = field(default_factory=list)
    targets: list = field(default_factory=list)  # rows of the fuzz table
    replaced: list = field(default_factory=list)  # (case, number of its cases)


def skip_reason(output, message):
    """What a skipped case printed as its reason: the text before the last
    ": skipped", or the line after a "file:line: Skipped" (googletest's
    GTEST_SKIP), else the runner's own message."""
    lines = [line.rstrip() for line in (output or "").splitlines()]
    for i in range(len(lines) - 1, -1, -1):
        m = re.match(r"(.*?):\s*skipped$", lines[i], re.IGNORECASE)
        if not m:
            continue
        said = m.group(1).strip()
        if re.fullmatch(r"\S+:\d+", said):
            said = next((line.strip() for line in lines[i + 1:] if line.strip()), "")
        if said:
            return said
    if message and not message.startswith(CTEST_SKIPS):
        return message
    return "no reason given"


def read_case(element):
    name = element.get("name", "?")
    status = element.get("status")  # ctest's; node's cases have none
    output = element.findtext("system-out") or ""
    skipped = element.find("skipped")
    if element.find("failure") is not None or element.find("error") is not None or status == "fail":
        return Case(name, "failed")
    if status == "disabled":
        return Case(name, "skipped", "disabled")
    if skipped is not None:
        message = skipped.get("message") or ""
        if status == "notrun" and not message.startswith(CTEST_SKIPS):
            return Case(name, "failed")
        return Case(name, "skipped", skip_reason(output, message))
    return Case(name, "passed")


def read_report(path):
    """The leaf cases of a JUnit report (node nests a test's subtests in a
    testsuite of its own); a report that does not parse is one failed case."""
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as e:
        return [Case(f"{os.path.basename(path)} (unreadable: {e})", "failed")]
    return [read_case(e) for e in root.iter("testcase")]


def read_results(suite, folder):
    if not os.path.isdir(folder):
        return
    files = sorted(os.listdir(folder))
    reports = {f[:-4]: read_report(os.path.join(folder, f)) for f in files if f.endswith(".xml")}
    # Reports that hold the cases of a case in another report.
    nested = {stem for stem in reports
              if any(c.name == stem for other, cases in reports.items() if other != stem for c in cases)}
    for stem, cases in reports.items():
        if stem in nested:
            continue
        for case in cases:
            if case.name not in nested:
                suite.cases.append(case)
                continue
            own = reports[case.name]
            suite.replaced.append((case.name, len(own)))
            suite.cases.extend(own)
            # The runner's failure counts when none of its cases shows one.
            if case.outcome == "failed" and not any(c.outcome == "failed" for c in own):
                suite.cases.append(case)
    for f in files:
        if f.endswith(".tsv"):
            with open(os.path.join(folder, f), newline="") as table:
                suite.targets.extend(csv.DictReader(table, delimiter="\t"))


def names(items):
    shown = ", ".join(items[:NAMES_SHOWN])
    more = len(items) - NAMES_SHOWN
    return shown + (f" and {more} more" if more > 0 else "")


def group_name(cases):
    """The cases of one skip reason: one by its name, several by what their
    names begin with (freedos_*), else by their first names."""
    if len(cases) == 1:
        return cases[0].name
    prefix = os.path.commonprefix([c.name for c in cases])
    cut = max(prefix.rfind(ch) for ch in "_.-/: ") + 1
    if cut > 0:
        return prefix[:cut] + "*"
    return names([c.name for c in cases])


def fuzz_part(targets):
    inputs = sum(int(t["executions"]) for t in targets if t["executions"].isdigit())
    dirty = []
    for t in targets:
        found = t["findings"]
        if t["status"] != "0" and found == "0":
            found = "exit " + t["status"]
        if found != "0":
            dirty.append(f"{t['target']} {found}, log {t['log']}")
    text = f"{len(targets)} targets, {inputs} inputs, "
    text += f"{len(dirty)} with findings ({'; '.join(dirty)})" if dirty else "no findings"
    return text, len(dirty)


def suite_part(suite):
    """The suite's text in the line and whether it failed."""
    outcomes = {o: [c for c in suite.cases if c.outcome == o] for o in ("passed", "failed", "skipped")}
    parts, details = [], []
    if suite.cases:
        counts = f"{len(outcomes['passed'])} passed"
        for o in ("failed", "skipped"):
            if outcomes[o]:
                counts += f", {len(outcomes[o])} {o}"
        parts.append(counts)
    dirty = 0
    if suite.targets:
        text, dirty = fuzz_part(suite.targets)
        parts.append(text)
    for name, n in suite.replaced:
        details.append(f"{name} as {n} cases")
    if outcomes["failed"]:
        details.append("failed: " + names([c.name for c in outcomes["failed"]]))
    reasons = {}
    for c in outcomes["skipped"]:
        reasons.setdefault(c.reason, []).append(c)
    for reason, cases in reasons.items():
        details.append(f"{len(cases)} skipped ({group_name(cases)}): {reason}")
    details.append(f"{suite.seconds} s")
    failed = suite.status != 0 or bool(outcomes["failed"]) or dirty > 0 or not parts
    text = ", ".join(parts) if parts else "no test counted"
    if suite.status != 0:
        text = f"FAILED (exit {suite.status}): {text}"
    elif failed:
        text = f"FAILED: {text}"
    return f"{suite.name} {text} ({'; '.join(details)})", failed, len(outcomes["skipped"])


def summary(suites):
    if not suites:
        return "no suite ran; FAILED: all", False
    parts, failed, skipped = [], [], 0
    for suite in suites:
        text, bad, n = suite_part(suite)
        parts.append(text)
        skipped += n
        if bad:
            failed.append(f"{suite.name} (output in {suite.log})")
    line = "; ".join(parts)
    if failed:
        return f"{line}; FAILED: {', '.join(failed)}", False
    return f"{line}; all passed" + (f", {skipped} skipped" if skipped else ""), True


def main(argv):
    if len(argv) % 5:
        print("usage: suite_summary.py NAME STATUS SECONDS LOG RESULTS ...", file=sys.stderr)
        return 2
    suites = []
    for i in range(0, len(argv), 5):
        name, status, seconds, log, folder = argv[i:i + 5]
        suite = Suite(name, int(status), seconds, log)
        read_results(suite, folder)
        suites.append(suite)
    line, passed = summary(suites)
    print()
    print("Summary: " + line)
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
