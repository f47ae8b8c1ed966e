# The DOS test programs, built in the DOS build (build/dos, where the
# DOSBox, DOSBox-X and FreeDOS cases take them) by platform/dos's rules for
# a DOS program; included from there under BUILD_TESTING.

# The instruction-rate window across midnight, for DOSBox. Its timer handler
# is assembly at file level, kept out of link-time optimization.
dos_program(midnight_exe MIDNIGHT ${CMAKE_CURRENT_LIST_DIR}/midnight_window.cpp 0)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/midnight_window.cpp
  PROPERTIES COMPILE_OPTIONS -fno-lto)

# DOS and BIOS calls with their edge cases, for both emulators, FreeDOS and
# the virtual PC: the registers they give written to CONFORM.TXT.
dos_program(conform_exe CONFORM ${CMAKE_CURRENT_LIST_DIR}/conformance_entry.cpp 0)
target_sources(conform_exe PRIVATE ${CMAKE_CURRENT_LIST_DIR}/conformance.cpp)
