# The terminal given back after signals and an early end of input: the host
# Kolvex in tmux panes; records and test files after signals, and two runs
# at once. End-to-end, so labelled e2e beside robustness.
add_executable(robustness_tests
  ${CMAKE_CURRENT_LIST_DIR}/terminal_back_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/records_test.cpp)
target_link_libraries(robustness_tests PRIVATE GTest::gtest GTest::gtest_main)
target_compile_options(robustness_tests PRIVATE ${KOLVEX_WARNINGS})
target_include_directories(robustness_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(robustness_tests PRIVATE KOLVEX_BIN="$<TARGET_FILE:kolvex>")
add_dependencies(robustness_tests kolvex)
gtest_discover_tests(robustness_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS "e2e;robustness")
