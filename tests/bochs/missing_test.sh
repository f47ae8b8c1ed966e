#!/usr/bin/env bash
# Without Bochs the Bochs cases never pass: under CI=true they fail with a
# message that names what is missing, elsewhere they exit 77, which their
# registrations give ctest as SKIP_RETURN_CODE, so ctest reports them as
# skipped.
#
#   missing_test.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: missing_test.sh BUILD_DIR}
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0
fault() { echo "FAULT: $*"; fail=1; }

# A PATH with what the case script needs before it looks for Bochs, and no
# bochs; a floppy that is there, so that Bochs is the first thing missing.
mkdir "$work/bin"
for tool in bash dirname realpath; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
: >"$work/FLOPPY.IMG"
# CI | exit | words in the output
while IFS='|' read -r ci want words; do
  out=$(env -u CI ${ci:+CI="$ci"} FREEDOS_IMG="$work/FLOPPY.IMG" PATH="$work/bin" \
    "$here/bochs_test.sh" kolvex_report "$work/no-build" /bin/false 2>&1) && rc=0 || rc=$?
  [ "$rc" -eq "$want" ] || fault "CI='$ci': exit $rc, $want expected ($out)"
  grep -qF "$words" <<<"$out" || fault "CI='$ci': '$out' does not say '$words'"
done <<EOT
true|1|FAULT: bochs is not installed (scripts/setup.sh); under CI=true the Bochs tests must run
|77|bochs is not installed (scripts/setup.sh): skipped
false|77|: skipped
EOT

# Every Bochs case is registered with 77 as its skip code.
source "$here/../support/skips.sh"  # registered_with_skip_code
registered_with_skip_code "$build" '^bochs_' bochs_missing 4 "Bochs cases" || fail=1
[ "$fail" -eq 0 ] && echo "no Bochs: failed under CI=true, skipped elsewhere"
exit "$fail"
