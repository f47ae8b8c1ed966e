# KOLVEX.EXE and KOLSNAP.EXE on FreeDOS in QEMU, a real DOS: its kernel, its
# shell, SeaBIOS and DOS's own FAT code on disk images. The DOS images come
# from the dos preset (build/dos); the floppy from FREEDOS_IMG or
# ../shared/freedos/FREEDOS.IMG. Labelled dos too, so that they run beside
# the other end-to-end tests.
set(FREEDOS_TEST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/freedos_test.sh)

function(freedos_test name)
  add_test(NAME freedos_${name}
    COMMAND ${FREEDOS_TEST_SCRIPT} ${name} ${CMAKE_SOURCE_DIR}/build/dos $<TARGET_FILE:dos_report_compare>)
  set_tests_properties(freedos_${name} PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 180 LABELS "dos;freedos")
endfunction()

freedos_test(kolvex_report)                 # a titled run: record and screen after it as the virtual PC's
freedos_test(kolvex_bypass)                 # Esc: level 0, no report, an old one untouched
freedos_test(kolvex_three_runs)             # three runs in one session, each gives the screen back
freedos_test(kolvex_precise)                # KOLVEX=PRECISE on QEMU's timer chip at two speeds
freedos_test(kolvex_icount)                 # three exact instruction rates: the figures the code must give there
freedos_test(kolsnap)                       # two default records, a named file in a subfolder
freedos_test(kolvex_read_only)              # a report marked read-only on the FAT disk: level 5
freedos_test(kolvex_small_drive)            # a 1.5 MB test drive: level 103, the test file left
freedos_test(kolvex_report_full)            # no room for the record: level 103, older records intact
freedos_test(kolvex_write_protected_fail)   # DOS's critical-error prompt answered Fail: level 5
freedos_test(kolvex_write_protected_abort)  # answered Abort: DOS ends the run, the panel stays
freedos_test(conformance)                   # the DOS and BIOS calls the virtual PC is held to
freedos_test(runner_levels)                 # LEVEL.BAT's digits for levels from 0 to 255
freedos_test(runner_time_limit)             # a batch file that never ends: 124, QEMU gone

# Six load addresses in one boot under JEMMEX, QEMU without -icount: each
# layout's precise figures within a factor of 1.5 of the others'. On the
# host's time, so alone (RUN_SERIAL): no other test slows one layout's runs.
add_test(NAME freedos_load_address
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/load_address_test.sh speed ${CMAKE_SOURCE_DIR}/build/dos)
set_tests_properties(freedos_load_address PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 600 RUN_SERIAL TRUE LABELS "dos;freedos")
# Three load addresses: TransferBuffer and CopyTarget each start a 4 KiB
# page, read from QEMU's memory after the run.
add_test(NAME freedos_load_layout
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/load_address_test.sh layout ${CMAKE_SOURCE_DIR}/build/dos)
set_tests_properties(freedos_load_layout PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 180 LABELS "dos;freedos")

# No floppy: fails under CI=true, skipped elsewhere (quick, no QEMU).
add_test(NAME freedos_no_floppy
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/no_floppy_test.sh ${CMAKE_BINARY_DIR})
