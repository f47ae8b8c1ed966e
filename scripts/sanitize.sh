#!/usr/bin/env bash
# The test suite built and run under AddressSanitizer and UBSan, with the
# standard library's own checks (_GLIBCXX_ASSERTIONS: an empty optional read,
# an index past a vector's end) which abort where the sanitizers see nothing
# (the asan preset, build/asan; any report fails the test it happens in). Left out: the
# DOSBox tests (label dos), whose programs are DOS images no sanitizer sees,
# and the end-to-end tests in tmux panes, whose waits the slower sanitized
# programs stretch when eight run at once; and the reader's memory limits,
# whose ulimit -v leaves no room for the sanitizer's shadow memory.
#
#   scripts/sanitize.sh          unit, program and host-part tests
#   scripts/sanitize.sh --e2e    and then the tmux tests too, one at a time
#
# With KOLVEX_RESULTS_DIR set (scripts/test.sh sets it), each ctest run
# leaves its JUnit report there.
set -euo pipefail
cd "$(dirname "$0")/.."

e2e=0
for arg in "$@"; do
  case $arg in
    --e2e) e2e=1 ;;
    *) echo "usage: $0 [--e2e]" >&2; exit 2 ;;
  esac
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:check_initialization_order=1:strict_init_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The end-to-end tests: the host programs' tmux and pipe tests, and the
# robustness tests (label e2e).
end_to_end='^Host(Terminal|Scripted)\.'

# asan_ctest NAME ARGS...: ctest on the asan build, its JUnit report NAME.xml
# when one is asked for.
asan_ctest() {
  local name=$1
  shift
  ctest --preset asan "$@" ${KOLVEX_RESULTS_DIR:+--output-junit "$KOLVEX_RESULTS_DIR/$name.xml"}
}

cmake --preset asan >/dev/null
cmake --build --preset asan
asan_ctest asan -LE 'dos|e2e' -E "$end_to_end|^report_memory_limits\$"
if [ $e2e = 1 ]; then
  asan_ctest asan-terminal -j1 -R "$end_to_end"
  asan_ctest asan-e2e -j1 -L e2e
fi
