# Compiles each core source (lib/, bench/, snap/) with the DOS target's flags
# and checks that it needs nothing from a hosted run-time library.
include(${SOURCE_DIR}/cmake/dos-flags.cmake)
file(GLOB sources ${SOURCE_DIR}/lib/*.cpp ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/snap/*.cpp)
file(MAKE_DIRECTORY ${OUT_DIR})
set(failed 0)
foreach(src IN LISTS sources)
  get_filename_component(name ${src} NAME_WE)
  execute_process(
    COMMAND ${CXX} ${KOLVEX_DOS_CXX_FLAGS}
            -I${SOURCE_DIR} -c ${src} -o ${OUT_DIR}/${name}.o
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message("not freestanding: ${src}\n${out}${err}")
    set(failed 1)
    continue()
  endif()
  # Compiling is not enough: a new-expression or a static destructor still
  # compiles and only fails at the DOS link. Every symbol an object needs
  # must come from the core, the platform or the binding's mem* routines.
  execute_process(COMMAND ${NM} -u ${OUT_DIR}/${name}.o
    RESULT_VARIABLE rc OUTPUT_VARIABLE undefined ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message("nm failed on ${name}.o: ${err}")
    set(failed 1)
    continue()
  endif()
  string(REGEX REPLACE "[ \t]*U[ \t]+" "" undefined "${undefined}")
  string(REPLACE "\n" ";" undefined "${undefined}")
  foreach(symbol IN LISTS undefined)
    if(symbol AND NOT symbol MATCHES "^(_ZNK?(2pc|3lib|5bench|4snap)[0-9]|mem(cpy|set|move|cmp)$)")
      message("not freestanding: ${src} needs ${symbol}")
      set(failed 1)
    endif()
  endforeach()
endforeach()
list(LENGTH sources n)
if(failed)
  message(FATAL_ERROR "core sources are not freestanding")
endif()
message("${n} core sources compile with the DOS flags and need only the core and the platform")
