#!/usr/bin/env bash
# Without a FreeDOS floppy the FreeDOS cases never pass: under CI=true they
# fail with a message that names FREEDOS_IMG, elsewhere they exit 77, which
# their registrations give ctest as SKIP_RETURN_CODE, so ctest reports them
# as skipped.
#
#   no_floppy_test.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: no_floppy_test.sh BUILD_DIR}
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0
fault() { echo "FAULT: $*"; fail=1; }

# The case script where the floppy beside the project is missing too: a copy
# of it, and of the boots' library it reads, in a tree with no ../shared.
mkdir -p "$work/project/tests/freedos"
cp "$here/freedos_test.sh" "$here/kolvex_boots.sh" "$work/project/tests/freedos/"
# FREEDOS_IMG | CI | script | exit | words in the output
while IFS='|' read -r img ci script want words; do
  out=$(cd "$work" && env -u CI -u FREEDOS_IMG ${img:+FREEDOS_IMG="$img"} ${ci:+CI="$ci"} \
    "$script" kolvex_bypass "$work/no-build" /bin/false 2>&1) && rc=0 || rc=$?
  [ "$rc" -eq "$want" ] || fault "FREEDOS_IMG='$img' CI='$ci': exit $rc, $want expected ($out)"
  grep -qF "$words" <<<"$out" || fault "FREEDOS_IMG='$img' CI='$ci': '$out' does not say '$words'"
done <<EOT
$work/MISSING.IMG|true|$here/freedos_test.sh|1|no FreeDOS boot floppy at $work/MISSING.IMG (set FREEDOS_IMG
$work/MISSING.IMG||$here/freedos_test.sh|77|no FreeDOS boot floppy at $work/MISSING.IMG (set FREEDOS_IMG to one, see docs/real-dos.md): skipped
$work/MISSING.IMG|false|$here/freedos_test.sh|77|: skipped
|true|$work/project/tests/freedos/freedos_test.sh|1|no FreeDOS boot floppy at $work/project/tests/freedos/../../../shared/freedos/FREEDOS.IMG
||$work/project/tests/freedos/freedos_test.sh|77|shared/freedos/FREEDOS.IMG (set FREEDOS_IMG to one, see docs/real-dos.md): skipped
EOT

# Every FreeDOS case is registered with 77 as its skip code.
ctest --test-dir "$build" --show-only=json-v1 -R '^freedos_' >"$work/tests.json"
node -e '
  const tests = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).tests
    .filter((t) => t.name !== "freedos_no_floppy");
  const bad = tests.filter((t) => !(t.properties || []).some((p) => p.name === "SKIP_RETURN_CODE" && Number(p.value) === 77));
  if (tests.length < 10 || bad.length > 0) {
    console.log(`FAULT: ${tests.length} FreeDOS cases; without SKIP_RETURN_CODE 77: ${bad.map((t) => t.name).join(" ")}`);
    process.exit(1);
  }' "$work/tests.json" || fail=1
[ "$fail" -eq 0 ] && echo "no floppy: failed under CI=true, skipped elsewhere"
exit "$fail"
