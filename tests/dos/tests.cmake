# KOLVEX.EXE and KOLSNAP.EXE in DOSBox, headless. The DOS images come from the
# dos preset (build/dos); without them these tests are skipped, not failed.
set(DOS_IMAGE_DIR ${CMAKE_SOURCE_DIR}/build/dos)

add_executable(dos_report_compare ${CMAKE_CURRENT_LIST_DIR}/report_compare.cpp)
target_link_libraries(dos_report_compare PRIVATE kolvex_runners)
target_include_directories(dos_report_compare PRIVATE ${CMAKE_SOURCE_DIR})

set(DOS_TEST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/dos_test.sh)
set(DOS_TEST_SKIP 77)

function(dos_test name)
  add_test(NAME dos_${name}
    COMMAND ${DOS_TEST_SCRIPT} ${name} ${DOS_IMAGE_DIR} $<TARGET_FILE:dos_report_compare> dosbox)
  set_tests_properties(dos_${name} PROPERTIES
    SKIP_RETURN_CODE ${DOS_TEST_SKIP} TIMEOUT 300 LABELS dos)
endfunction()

# The same cases in DOSBox-X, the WebAssembly build that tests/dosx runs in
# Node.js.
function(dosx_test name)
  add_test(NAME dosx_${name}
    COMMAND ${DOS_TEST_SCRIPT} ${name} ${DOS_IMAGE_DIR} $<TARGET_FILE:dos_report_compare> dosbox-x)
  set_tests_properties(dosx_${name} PROPERTIES
    SKIP_RETURN_CODE ${DOS_TEST_SKIP} TIMEOUT 300 LABELS dos)
endfunction()

dos_test(image)                # instruction pass, block moves and processor check in the built image
dos_test(kolvex_report)        # a titled run: level 0, one record, same bytes as the virtual PC
dos_test(kolvex_bypass)        # Esc: level 0, no report
dos_test(kolvex_dos5)          # DOSBox's own DOS 5.0: level 99
dos_test(kolvex_read_only)     # a read-only KOLVEX.RPT: the closing prompt and its key, then level 5, file unchanged
dos_test(kolvex_precise)       # KOLVEX=PRECISE at 3000 and 30000 cycles: figures in proportion, default runs beside
dos_test(kolvex_three_runs)    # three runs in one session, each gives the screen back
dos_test(kolsnap)              # default file twice, a lower-case name, the screen's rows
dos_test(conformance)          # the DOS and BIOS calls the virtual PC is held to
dos_test(dist)                 # the dist target: KOLVEX.IMG, KOLVEX.ZIP and the manual KOLVEX.TXT
dos_test(floppy)               # KOLVEX.IMG as drive A: in DOSBox: Kolvex and Kolsnap run from it
set_tests_properties(dos_floppy PROPERTIES DEPENDS dos_dist)
dos_test(window_midnight)      # the instruction-rate window across TickCount's restart

dosx_test(kolvex_report)
dosx_test(kolvex_bypass)
dosx_test(kolvex_dos5)         # DOSBox-X's own DOS 5.00: level 99
dosx_test(kolvex_read_only)    # the report on a drive mounted read-only
dosx_test(kolvex_three_runs)
dosx_test(kolsnap)
dosx_test(conformance)
dosx_test(cpu286)              # an 80286 and an 8086: one line, level 97, no file
