#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (build/fuzz, with
# AddressSanitizer, UBSan and the fuzzer's coverage in every library) and runs
# each for a bounded time, side by side; then prints per target the inputs
# executed and the findings (inputs that crashed, leaked, broke a check or
# hung), which are kept in build/fuzz/findings/<target>/.
#
#   scripts/fuzz.sh                  20 s per target (the CI smoke run)
#   scripts/fuzz.sh 180              three minutes per target
#   scripts/fuzz.sh 60 dos_path_fuzz one target
#
# The corpus each target grows is kept in build/fuzz/corpus/<target>/ and
# picked up by the next run. The table goes to fuzz.tsv too, tab-separated
# with a header line, one target a line (target, seconds, executions,
# exec_per_s, corpus, findings, status, log), in KOLVEX_RESULTS_DIR when set
# (scripts/test.sh counts from it), else in build/fuzz; a run that stops
# before the targets end leaves none. Exit status 1 when any target had a
# finding.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
[ $# -gt 0 ] && shift
case $seconds in '' | *[!0-9]*) echo "usage: $0 [seconds per target] [target ...]" >&2; exit 2 ;; esac
all=(kolvex_title_fuzz kolsnap_capture_fuzz dos_path_fuzz)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is missing (Debian packages clang and libclang-rt-14-dev; scripts/setup.sh installs them)" >&2
  exit 1
fi

build=build/fuzz
counts=${KOLVEX_RESULTS_DIR:-$build}/fuzz.tsv
rm -f "$counts" "$counts.part"
# The library's own checks too (an empty optional read, an index past a
# vector's end), which the sanitizers do not see.
flags="-g -O1 -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS"
cmake -S . -B $build -DCMAKE_BUILD_TYPE=None -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
  -DBUILD_TESTING=OFF -DKOLVEX_FUZZ=ON >/dev/null
cmake --build $build -j8 --target "${targets[@]}"

# Input length per target: the title editor wants room for a long title
# and the keys that edit it, and reaches it sooner when lengths grow fast.
length_args() {
  case $1 in
    kolvex_title_fuzz) echo -max_len=1024 -len_control=10 ;;
    *) echo -max_len=512 ;;
  esac
}

for t in "${targets[@]}"; do
  mkdir -p $build/corpus/$t $build/findings/$t
  dict=tests/fuzz/${t%_fuzz}.dict
  dict_arg=()
  [ -f "$dict" ] && dict_arg=(-dict="$dict")
  # The seeds in the tree are read; new inputs go to the first directory.
  seeds=tests/fuzz/seeds/${t%_fuzz}
  seed_arg=()
  [ -d "$seeds" ] && seed_arg=("$seeds")
  before=$(ls $build/findings/$t | wc -l)
  echo "$before" > $build/findings/$t.before
  (
    rc=0
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
      $build/tests/fuzz/$t -max_total_time="$seconds" $(length_args $t) -timeout=20 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix=$build/findings/$t/ "${dict_arg[@]}" $build/corpus/$t "${seed_arg[@]}" \
      > $build/$t.log 2>&1 || rc=$?
    echo $rc > $build/$t.status
  ) &
done
wait

printf '\n%-22s %10s %9s %8s %7s %9s\n' target seconds executions exec/s corpus findings
printf 'target\tseconds\texecutions\texec_per_s\tcorpus\tfindings\tstatus\tlog\n' >"$counts.part"
failed=0
for t in "${targets[@]}"; do
  log=$build/$t.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' $log | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' $log | tail -n 1)
  corpus=$(ls $build/corpus/$t | wc -l)
  new=$(( $(ls $build/findings/$t | wc -l) - $(cat $build/findings/$t.before) ))
  status=$(cat $build/$t.status)
  [ -n "$runs" ] || runs="?"
  [ -n "$rate" ] || rate="?"
  found=$new
  if [ "$status" != 0 ] && [ "$found" = 0 ]; then found="exit $status"; fi
  printf '%-22s %10s %9s %8s %7s %9s\n' "$t" "$seconds" "$runs" "$rate" "$corpus" "$found"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$t" "$seconds" "$runs" "$rate" "$corpus" "$new" "$status" "$log" >>"$counts.part"
  if [ "$found" != 0 ]; then
    failed=1
    grep -m1 -E 'FUZZ CHECK FAILED|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' $log | sed 's/^/    /' || true
    for f in $(ls -t $build/findings/$t | head -n 3); do
      echo "    reproduce: $build/tests/fuzz/$t $build/findings/$t/$f"
    done
    echo "    log: $log"
  fi
done
mv "$counts.part" "$counts"
exit $failed
