#!/usr/bin/env bash
# Whole runs: the wall time of a full host Kolvex run (title and closing key
# piped in, in a temporary directory), of the test suite (ctest in the host
# build, but the checks of the documents, docs_*, which hold them to the
# docs/figures.md that scripts/figures.sh is rewriting from these very
# figures), and the sizes of the DOS executables.
#
#   scripts/fidelity/whole_runs.sh
source "$(dirname "$0")/common.sh"
need_host kolvex
need_dos
need_tool ctest cmake
host_dir=${HOST_BUILD#"$fidelity_root"/}
dos_dir=${DOS_BUILD#"$fidelity_root"/}

now() { date +%s.%N; }
seconds() { python3 -c "print(f'{$2 - $1:.2f}')"; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
echo "== host kolvex, keys from a pipe, in $dir"
begin=$(now)
level=0
(cd "$dir" && printf 'Fidelity run\r x' | "$HOST_BUILD/kolvex" >"$dir/out.txt" 2>&1) || level=$?
end=$(now)
run=$(seconds "$begin" "$end")
sed 's/^/  /' "$dir/out.txt"
[ "$level" -eq 0 ] || fault "kolvex ended with level $level"
[ -s "$dir/KOLVEX.RPT" ] || fault "kolvex wrote no report"
echo "  $run s"
figure "Full host Kolvex run (wall time)" "$run s" "printf 'Fidelity run\\r x' | $host_dir/kolvex  (scripts/fidelity/whole_runs.sh)"

echo "== the test suite: ctest in $HOST_BUILD"
begin=$(now)
ctest_rc=0
ctest --test-dir "$HOST_BUILD" -j8 -E '^docs_' >"$dir/ctest.txt" 2>&1 || ctest_rc=$?
end=$(now)
suite=$(seconds "$begin" "$end")
grep -E 'tests passed|tests failed|Total Test time|\*\*\*Failed|Not Run|Skipped' "$dir/ctest.txt" | sed 's/^/  /'
summary=$(grep -E 'tests passed' "$dir/ctest.txt" | sed -E 's/^ *//' || echo "no summary")
[ "$ctest_rc" -eq 0 ] || fault "ctest failed (exit $ctest_rc)"
echo "  $suite s"
figure "Test suite, ctest -j8 in the host build (wall time)" "$suite s ($summary)" "ctest --test-dir $host_dir -j8 -E '^docs_'  (scripts/fidelity/whole_runs.sh)"

echo "== DOS executables in $DOS_BUILD"
for f in KOLVEX.EXE KOLSNAP.EXE; do
  [ -f "$DOS_BUILD/$f" ] || { fault "no $DOS_BUILD/$f"; continue; }
  size=$(stat -c %s "$DOS_BUILD/$f")
  echo "  $f: $size bytes"
  figure "$f size" "$size bytes" "stat -c %s $dos_dir/$f  (scripts/fidelity/whole_runs.sh)"
done
finish
