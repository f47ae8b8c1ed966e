# Tests of the host programs: their parts, and the programs themselves in a
# tmux pane and without a terminal; and of that pane.
add_executable(host_tests
  ${CMAKE_CURRENT_LIST_DIR}/host_parts_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tmux_pane_test.cpp)
target_link_libraries(host_tests PRIVATE kolvex_host_programs GTest::gtest GTest::gtest_main)
target_compile_definitions(host_tests PRIVATE
  KOLVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KOLVEX_BIN="$<TARGET_FILE:kolvex>"
  KOLSNAP_BIN="$<TARGET_FILE:kolsnap>")
add_dependencies(host_tests kolvex kolsnap)
gtest_discover_tests(host_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS host)

# The README's table of levels is the one table's, row for row.
add_test(NAME levels_table_in_readme
  COMMAND make_levels readme ${CMAKE_SOURCE_DIR}/docs/levels.tsv ${CMAKE_SOURCE_DIR}/README.md)
