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

# docs/levels.md is what the one table makes, byte for byte; the target
# levels_doc makes it again after the table changed.
add_test(NAME levels_doc_current
  COMMAND make_levels doc ${CMAKE_SOURCE_DIR}/docs/levels.tsv ${CMAKE_SOURCE_DIR}/docs/levels.md)
add_custom_target(levels_doc
  COMMAND make_levels doc ${CMAKE_SOURCE_DIR}/docs/levels.tsv ${CMAKE_SOURCE_DIR}/docs/levels.md --write
  COMMENT "docs/levels.md from docs/levels.tsv"
  VERBATIM)
