# KOLVEX.EXE on FreeDOS under Bochs, the second exactly timed machine beside
# QEMU's -icount: its own processor model, BIOS and VGA BIOS. The DOS image
# comes from the dos preset (build/dos); the floppy from FREEDOS_IMG or
# ../shared/freedos/FREEDOS.IMG. Labelled dos too, so that they run beside
# the other end-to-end tests.
set(BOCHS_TEST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/bochs_test.sh)

function(bochs_test name)
  add_test(NAME bochs_${name}
    COMMAND ${BOCHS_TEST_SCRIPT} ${name} ${CMAKE_SOURCE_DIR}/build/dos $<TARGET_FILE:dos_report_compare>)
  set_tests_properties(bochs_${name} PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 180 LABELS "dos;bochs")
endfunction()

bochs_test(kolvex_report)    # a titled run: record and screen after it as the virtual PC's
bochs_test(kolvex_precise)   # a default and a precise run, the same boot twice byte for byte
bochs_test(agreement)        # Bochs and QEMU at three exact rates: the code's figures, and each other's
bochs_test(runner_ends)      # the time limit and SIGTERM: 124 and 143, Bochs gone

# No Bochs: fails under CI=true, skipped elsewhere (quick, no emulator).
add_test(NAME bochs_missing COMMAND ${CMAKE_CURRENT_LIST_DIR}/missing_test.sh ${CMAKE_BINARY_DIR})
