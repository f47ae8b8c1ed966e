# The page (web/, assembled into build/web by the wasm preset): its scripts
# and server under Node.js, and the page itself in Chromium, compared with
# kolvex-report. Without the page or the browser the latter is skipped.
add_test(NAME web_units COMMAND ${CMAKE_CURRENT_LIST_DIR}/run_tests.sh units)
set_tests_properties(web_units PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
add_test(NAME web_page COMMAND ${CMAKE_CURRENT_LIST_DIR}/run_tests.sh browser)
set_tests_properties(web_page PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS e2e
  ENVIRONMENT "KOLVEX_REPORT=$<TARGET_FILE:kolvex-report>;KOLVEX_WEB_DIR=${CMAKE_SOURCE_DIR}/build/web")
