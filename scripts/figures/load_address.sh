#!/usr/bin/env bash
# docs/figures.md's section of the figures across load addresses, on
# standard output: KOLVEX.EXE's precise lines 7 to 12 and 14, the median of
# two runs at each of six load addresses and the largest median over the
# smallest, for KOLVEX.EXE as it was before it placed its blocks from its
# load address (built from commit 6c1d55c, the last one before) and as the
# DOS build (build/dos) is now:
#  - FreeDOS under QEMU without -icount and JEMMEX, a resident pad of 64
#    paragraphs between layouts (tests/freedos/load_layouts.sh, as the test
#    freedos_load_address runs it), one boot alone at a time: QEMU runs on
#    the host's time there;
#  - DOSBox 0.74-3 with core=dynamic at cycles fixed 30000, a LOADFIX block
#    of 0 to 5 KB below KOLVEX.EXE, and the normal core at the same setting
#    beside it
#    (one session each, side by side: DOSBox's time is its own).
# The tables as they come, on standard error.
#
#   scripts/figures/load_address.sh
#
# Needs the DOS build, this clone's history back to 6c1d55c and the DOS
# target's compiler (scripts/setup.sh) to build the earlier KOLVEX.EXE, the
# FreeDOS boot floppy and JEMMEX (FREEDOS_IMG, JEMMEX_EXE, see
# docs/real-dos.md), QEMU, mtools, Node.js, gcc, python3 and DOSBox 0.74-3.
# Takes about 4 minutes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "scripts/figures/load_address.sh: $*" >&2; exit 2; }
before_commit=6c1d55c
command=scripts/figures/load_address.sh
layouts=6
runs=2
# The DOSBox machine is the reference one (tools/report/references/
# dosbox_machine.conf, through run_dosbox.sh) with these settings over it.
dynamic_core=(--set "cpu core=dynamic" --set "cpu cycles=fixed 30000")
normal_core=(--set "cpu core=normal" --set "cpu cycles=fixed 30000")

source "$root/tests/freedos/kolvex_boots.sh"
source "$root/tests/freedos/load_layouts.sh"
[ -f "$root/build/dos/KOLVEX.EXE" ] || fail "no build/dos/KOLVEX.EXE (cmake --preset dos && cmake --build --preset dos)"
missing=$(load_layouts_missing)
[ -z "$missing" ] || fail "$missing"
command -v dosbox >/dev/null || fail "dosbox is not installed (Debian package dosbox, scripts/setup.sh)"
git -C "$root" cat-file -e "$before_commit^{commit}" 2>/dev/null ||
  fail "commit $before_commit is not in this clone (the figures before the change build KOLVEX.EXE from it): fetch the whole history"

work=$(mktemp -d)
chmod 755 "$work"  # run_dosbox.sh runs DOSBox as user 65534 when started as root
trap 'rm -rf "$work"' EXIT
begin=$SECONDS

# ---- KOLVEX.EXE before the change -------------------------------------------
mkdir "$work/src"
git -C "$root" archive "$before_commit" | tar -x -C "$work/src"
(cd "$work/src" && cmake --preset dos >/dev/null && cmake --build --preset dos -j4 --target kolvex_exe >/dev/null) ||
  fail "KOLVEX.EXE of $before_commit did not build"
declare -A images=([before]="$work/src/build/dos" [now]="$root/build/dos")

# ---- DOSBox: LOADFIX moves the load address ---------------------------------
# dosbox_layouts DIR IMAGES SETTING...: one session of the layouts and runs,
# as load_layouts_boot has them; COM1.LOG gets the probe's lines.
dosbox_layouts() {
  local dir=$1 from=$2 lines=('@ECHO OFF' 'SET KOLVEX=PRECISE') l r n=0
  shift 2
  mkdir -p "$dir/c"
  cp "$from/KOLVEX.EXE" "$dir/c/"
  kolpad_com "$dir/c/KOLPAD.COM" || { echo "kolpad.S did not assemble" >&2; return 1; }
  "$root/tests/dos/run_dosbox.sh" --level-bat >"$dir/c/LEVEL.BAT"
  for l in $(seq 1 "$layouts"); do
    # One LOADFIX block of l - 1 KB (a second one could go into the hole
    # that LOADFIX's own block leaves below the first, and move nothing).
    [ "$l" -eq 1 ] || lines+=('LOADFIX -f' "LOADFIX -$((l - 1))")
    lines+=("KOLPAD.COM > L$l.TXT")
    for r in $(seq 1 "$runs"); do
      n=$((n + 1))
      printf 'layout %s run %s\r ' "$l" "$r" >"$dir/c/K$n.KEY"
      lines+=("KOLVEX.EXE < K$n.KEY" "CALL LEVEL.BAT R$n")
    done
  done
  printf '%s\r\n' "${lines[@]}" EXIT >"$dir/c/RUN.BAT"
  "$root/tests/dos/run_dosbox.sh" -t 600 "$@" "$dir/c" >"$dir/dosbox.log" 2>&1 ||
    { cat "$dir/dosbox.log" >&2; return 1; }
  for r in $(seq 1 "$n"); do
    [ "$(tr -d ' \r\n' <"$dir/c/R$r.LVL" 2>/dev/null)" = 0 ] || { echo "DOSBox run $r did not end with level 0" >&2; return 1; }
  done
  for l in $(seq 1 "$layouts"); do cat "$dir/c/L$l.TXT"; done >"$dir/COM1.LOG"
  cp "$dir/c/KOLVEX.RPT" "$dir/KOLVEX.RPT"
}
pids=()
for build in before now; do
  dosbox_layouts "$work/dynamic-$build" "${images[$build]}" "${dynamic_core[@]}" & pids+=($!)
  dosbox_layouts "$work/normal-$build" "${images[$build]}" "${normal_core[@]}" & pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || fail "a DOSBox session failed"; done

# ---- FreeDOS under QEMU, one boot at a time -------------------------------------
for build in before now; do
  load_layouts_boot "$work/freedos-$build" "${images[$build]}" "$layouts" "$runs" >&2 ||
    fail "the FreeDOS boot of the $build build failed"
done

# ---- the section ------------------------------------------------------------
table() { python3 "$root/tests/freedos/load_layouts.py" "$work/$1/KOLVEX.RPT" "$work/$1/COM1.LOG" "$layouts" "$runs" "${@:2}"; }
declare -A machine=(
  [freedos]="FreeDOS, JEMMEX, QEMU without -icount"
  [dynamic]="DOSBox 0.74-3, core=dynamic, cycles fixed 30000"
  [normal]="DOSBox 0.74-3, core=normal, cycles fixed 30000")
declare -A when=([before]="before ($before_commit)" [now]="now")
for m in freedos dynamic normal; do
  for build in before now; do
    echo "${machine[$m]}, KOLVEX.EXE ${when[$build]}:" >&2
    table "$m-$build" >&2 || true
  done
done

echo '## Figures across load addresses'
echo
echo "KOLVEX.EXE's precise lines 7 to 12 and 14 at $layouts load addresses, the median of $runs runs at each" \
  "and the largest median over the smallest: before the program placed its blocks from its load address" \
  "(KOLVEX.EXE of $before_commit) and now. QEMU without -icount and DOSBox's dynamic core translate code;" \
  "DOSBox's normal core, beside them, is what benchmark runs in DOSBox use."
echo
echo '| figure | value | command |'
echo '|---|---|---|'
for m in freedos dynamic normal; do
  for build in before now; do
    table "$m-$build" --rows "${machine[$m]}, ${when[$build]}" "$command"
  done
done
echo "load_address.sh: $((SECONDS - begin)) s" >&2
