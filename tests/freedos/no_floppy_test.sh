#!/usr/bin/env bash
# Without its boot floppy (or JEMMEX.EXE) a real-DOS case never passes:
# under CI=true it fails with a message that names the variable to set
# (FREEDOS_IMG, MSDOS4_IMG, JEMMEX_EXE), elsewhere it exits 77, which the
# registrations give ctest as SKIP_RETURN_CODE, so ctest reports it as
# skipped.
#
#   no_floppy_test.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: no_floppy_test.sh BUILD_DIR}
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0
fault() { echo "FAULT: $*"; fail=1; }

# The case script where the images beside the project are missing too: a
# copy of it, and of the boots' library it reads, in a tree with no
# ../shared.
mkdir -p "$work/project/tests/freedos" "$work/project/tests/support"
cp "$here/freedos_test.sh" "$here/kolvex_boots.sh" "$work/project/tests/freedos/"
cp "$here/../support/skips.sh" "$work/project/tests/support/"
# machine | the images named (VAR=PATH, blank-separated) | CI | script | exit
# | words in the output
: >"$work/FLOPPY.IMG"  # a floppy that is there, for the manager's machine
while IFS='|' read -r machine images ci script want words; do
  # shellcheck disable=SC2086  # the images are words
  out=$(cd "$work" && env -u CI -u FREEDOS_IMG -u MSDOS4_IMG -u JEMMEX_EXE $images ${ci:+CI="$ci"} \
    "$script" kolvex_bypass "$work/no-build" /bin/false "$machine" 2>&1) && rc=0 || rc=$?
  [ "$rc" -eq "$want" ] || fault "$machine, '$images', CI='$ci': exit $rc, $want expected ($out)"
  grep -qF "$words" <<<"$out" || fault "$machine, '$images', CI='$ci': '$out' does not say '$words'"
done <<EOT
freedos|FREEDOS_IMG=$work/MISSING.IMG|true|$here/freedos_test.sh|1|no FreeDOS boot floppy at $work/MISSING.IMG (set FREEDOS_IMG
freedos|FREEDOS_IMG=$work/MISSING.IMG||$here/freedos_test.sh|77|no FreeDOS boot floppy at $work/MISSING.IMG (set FREEDOS_IMG to one, see docs/real-dos.md): skipped
freedos|FREEDOS_IMG=$work/MISSING.IMG|false|$here/freedos_test.sh|77|: skipped
freedos||true|$work/project/tests/freedos/freedos_test.sh|1|no FreeDOS boot floppy at $work/project/tests/freedos/../../../shared/freedos/FREEDOS.IMG
freedos|||$work/project/tests/freedos/freedos_test.sh|77|shared/freedos/FREEDOS.IMG (set FREEDOS_IMG to one, see docs/real-dos.md): skipped
msdos4|MSDOS4_IMG=$work/MISSING.IMG|true|$here/freedos_test.sh|1|no MS-DOS 4.00 boot floppy at $work/MISSING.IMG (set MSDOS4_IMG
msdos4|MSDOS4_IMG=$work/MISSING.IMG||$here/freedos_test.sh|77|no MS-DOS 4.00 boot floppy at $work/MISSING.IMG (set MSDOS4_IMG to one, see docs/real-dos.md): skipped
msdos4|||$work/project/tests/freedos/freedos_test.sh|77|shared/msdos4/MSDOS4_KOLVEX622.IMG (set MSDOS4_IMG to one, see docs/real-dos.md): skipped
jemmex|FREEDOS_IMG=$work/FLOPPY.IMG JEMMEX_EXE=$work/MISSING.EXE|true|$here/freedos_test.sh|1|no JEMMEX.EXE at $work/MISSING.EXE (set JEMMEX_EXE
jemmex|FREEDOS_IMG=$work/FLOPPY.IMG JEMMEX_EXE=$work/MISSING.EXE||$here/freedos_test.sh|77|no JEMMEX.EXE at $work/MISSING.EXE (set JEMMEX_EXE to one, see docs/real-dos.md): skipped
jemmex|FREEDOS_IMG=$work/MISSING.IMG||$here/freedos_test.sh|77|no FreeDOS boot floppy at $work/MISSING.IMG
EOT

# Every real-DOS case is registered with 77 as its skip code.
source "$here/../support/skips.sh"  # registered_with_skip_code
registered_with_skip_code "$build" '^(freedos|msdos4|jemmex)_' freedos_no_floppy 30 "real-DOS cases" || fail=1
[ "$fail" -eq 0 ] && echo "no floppy: failed under CI=true, skipped elsewhere"
exit "$fail"
