#!/usr/bin/env bash
# The reader's time and peak memory, as a Markdown fragment for
# docs/figures.md:
#
#   scripts/figures/reader.sh [FIGURE]...
#
# FIGURE is one of table, csv, json (10,000 records, each view), sparse (a
# 1 GB sparse file) and zero (/dev/zero read for 3 s, then stopped); all of
# them when none is named. The 10,000 records are the 12 DOSBox and QEMU
# reference records of tools/report/references repeated. Needs
# build/host/kolvex-report (KOLVEX_REPORT names another), python3 and GNU
# time (/usr/bin/time, which measures the peak); takes some 10 s.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
report=${KOLVEX_REPORT:-$root/build/host/kolvex-report}
fail() { echo "scripts/figures/reader.sh: $*" >&2; exit 1; }
[ -x "$report" ] || fail "no $report: build it first (cmake --preset host && cmake --build --preset host)"
command -v python3 >/dev/null || fail "python3 is not installed (scripts/setup.sh installs it)"
[ -x /usr/bin/time ] || fail "GNU time is not installed as /usr/bin/time (scripts/setup.sh installs it)"
figures=("$@")
[ ${#figures[@]} -gt 0 ] || figures=(table csv json sparse zero)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
records="$work/10000.rpt"
python3 - "$root/tools/report/references" "$records" <<'EOF'
import re, sys
refs = b''.join(open('%s/%s' % (sys.argv[1], name), 'rb').read()
                for name in ('DOSBOX.RPT', 'DOSBOX_PRECISE.RPT', 'QEMU.RPT'))
starts = [m.start() for m in re.finditer(rb'\? ', refs)]
one = [refs[a:b] for a, b in zip(starts, starts[1:] + [len(refs)])]
assert len(one) == 12, len(one)
open(sys.argv[2], 'wb').write(b''.join(one[i % 12] for i in range(10000)))
EOF

# One figure's run: the time and the peak memory of the reader, as rows.
row() {  # label, figure name, seconds after which SIGINT stops it or -, reader arguments...
  local label=$1 name=$2 stop=$3
  shift 3
  local stopper=()
  [ "$stop" = - ] || stopper=(timeout -s INT "$stop")
  /usr/bin/time -o "$work/time" -f "%x %e %M" "${stopper[@]}" "$report" "$@" >/dev/null 2>&1 || true
  local status seconds kb
  read -r status seconds kb < <(tail -1 "$work/time")
  grep -q "^Command terminated by signal" "$work/time" && status=signal
  case "$name:$status" in
    table:0 | csv:0 | json:0 | sparse:1 | zero:124) ;;  # 124: stopped while it read
    *) fail "$label: kolvex-report ended with $status" ;;
  esac
  local command="\`scripts/figures/reader.sh $name\`"
  [ "$stop" != - ] || echo "| $label: time | $seconds s | $command |"
  printf '| %s: peak memory | %.1f MB | %s |\n' "$label" "$(echo "$kb" | awk '{print $1 / 1024}')" "$command"
}

echo "## The reader: time and peak memory"
echo
echo "kolvex-report on this machine: wall-clock time, and the peak resident set"
echo "of the whole process as GNU time gives it. The 10,000 records"
echo "($(stat -c %s "$records") bytes) are the 12 DOSBox and QEMU reference records repeated."
echo
echo "| figure | value | command |"
echo "|---|---|---|"
for f in "${figures[@]}"; do
  case "$f" in
    table) row "10,000 records, the table" table - "$records" ;;
    csv) row "10,000 records, CSV" csv - --csv "$records" ;;
    json) row "10,000 records, JSON" json - --json "$records" ;;
    sparse)
      truncate -s 1G "$work/sparse.rpt"
      row "a 1 GB sparse file (no record)" sparse - "$work/sparse.rpt" ;;
    zero) row "/dev/zero, read for 3 s" zero 3 /dev/zero ;;
    *) fail "no figure $f (table, csv, json, sparse, zero)" ;;
  esac
done
