# KOLVEX.EXE and KOLSNAP.EXE on real DOS kernels in QEMU: their shells,
# SeaBIOS and DOS's own FAT code on disk images. Three machines: FreeDOS,
# MS-DOS 4.00, and FreeDOS under the memory manager JEMMEX for a few cases.
# The DOS images come from the dos preset (build/dos); the floppies from
# FREEDOS_IMG, MSDOS4_IMG and JEMMEX_EXE or ../shared beside the project.
# Labelled dos too, so that they run beside the other end-to-end tests.
set(REAL_DOS_TEST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/freedos_test.sh)

# MACHINE_NAME: one case on one machine (freedos, msdos4 or jemmex).
function(real_dos_test machine name)
  add_test(NAME ${machine}_${name}
    COMMAND ${REAL_DOS_TEST_SCRIPT} ${name} ${CMAKE_SOURCE_DIR}/build/dos $<TARGET_FILE:dos_report_compare> ${machine})
  set_tests_properties(${machine}_${name} PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 180 LABELS "dos;realdos;${machine}")
endfunction()

# Every case on FreeDOS and on MS-DOS 4.00: where the two differ, the case
# holds each to what it does (the table at the top of freedos_test.sh).
foreach(machine freedos msdos4)
  real_dos_test(${machine} kolvex_report)                 # a titled run: record and screen after it as the virtual PC's
  real_dos_test(${machine} kolvex_bypass)                 # Esc: level 0, no report, an old one untouched
  real_dos_test(${machine} kolvex_three_runs)             # three runs in one session, each gives the screen back
  real_dos_test(${machine} kolvex_precise)                # KOLVEX=PRECISE on QEMU's timer chip at two speeds
  real_dos_test(${machine} kolvex_icount)                 # three exact instruction rates: the figures the code must give there
  real_dos_test(${machine} kolsnap)                       # two default records, a named file in a subfolder
  real_dos_test(${machine} kolvex_read_only)              # a report marked read-only on the FAT disk: level 5
  real_dos_test(${machine} kolvex_small_drive)            # a 1.5 MB test drive: level 103, the test file left
  real_dos_test(${machine} kolvex_report_full)            # no room for the record: level 103, older records intact
  real_dos_test(${machine} kolvex_write_protected_fail)   # DOS's critical-error prompt answered Fail: level 5
  real_dos_test(${machine} kolvex_write_protected_abort)  # answered Abort: DOS ends the run, the panel stays
  real_dos_test(${machine} kolvex_cls)                    # after a run the BIOS tells mode 3 and CLS clears the screen
  real_dos_test(${machine} kolvex_key_file_end)           # key files that end early: level 255 (or the record's), no wait
  real_dos_test(${machine} conformance)                   # the DOS and BIOS calls the virtual PC is held to
  real_dos_test(${machine} runner_levels)                 # LEVEL.BAT's digits for levels from 0 to 255
  real_dos_test(${machine} runner_time_limit)             # a batch file that never ends: 124, QEMU gone
  real_dos_test(${machine} kolvex_boot_floppy)            # a boot floppy made from this DOS's: the run at boot, its record on A:
endforeach()
real_dos_test(msdos4 kolvex_dos4)                         # the published kernel (4.00 told): Kolvex 99, Kolsnap runs
real_dos_test(msdos4 kolvex_boot_floppy_dos4)             # a boot floppy made from it: Kolvex 99, and the floppy says why

# Under the memory manager (virtual-8086 mode, a monitor at every interrupt).
real_dos_test(jemmex kolvex_report)                       # the titled run as on FreeDOS, the 386 check passed in V86 mode
real_dos_test(jemmex kolvex_icount_managed)               # the precise figures at icount 5 within 0.01% of FreeDOS's alone
real_dos_test(jemmex kolsnap)
real_dos_test(jemmex conformance)                         # FreeDOS's lines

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
