# The core's sources by name: the run-time library and the two programs. One
# list for the host build, the DOS images and the freestanding check, so that
# a file that goes missing fails the configure instead of dropping out.
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH KOLVEX_ROOT)

set(LIB_SOURCES
  ${KOLVEX_ROOT}/lib/append_file.cpp
  ${KOLVEX_ROOT}/lib/clock_text.cpp
  ${KOLVEX_ROOT}/lib/decimal.cpp
  ${KOLVEX_ROOT}/lib/frame_stack.cpp
  ${KOLVEX_ROOT}/lib/speaker.cpp
  ${KOLVEX_ROOT}/lib/text_screen.cpp)

set(BENCH_SOURCES
  ${KOLVEX_ROOT}/bench/disk_tests.cpp
  ${KOLVEX_ROOT}/bench/kolvex_main.cpp
  ${KOLVEX_ROOT}/bench/memory_tests.cpp
  ${KOLVEX_ROOT}/bench/panel.cpp
  ${KOLVEX_ROOT}/bench/precise_timing.cpp
  ${KOLVEX_ROOT}/bench/run_keys.cpp
  ${KOLVEX_ROOT}/bench/report.cpp
  ${KOLVEX_ROOT}/bench/result_lines.cpp
  ${KOLVEX_ROOT}/bench/start_signal.cpp
  ${KOLVEX_ROOT}/bench/survey.cpp
  ${KOLVEX_ROOT}/bench/terminate.cpp
  ${KOLVEX_ROOT}/bench/title_entry.cpp)

set(SNAP_SOURCES
  ${KOLVEX_ROOT}/snap/capture_file.cpp
  ${KOLVEX_ROOT}/snap/capture_record.cpp
  ${KOLVEX_ROOT}/snap/kolsnap.cpp
  ${KOLVEX_ROOT}/snap/output_name.cpp)

set(CORE_SOURCES ${LIB_SOURCES} ${BENCH_SOURCES} ${SNAP_SOURCES})
