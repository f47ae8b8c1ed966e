# Compiles each core source (the list the builds use) with the DOS target's
# flags and checks that it needs nothing from a hosted run-time library.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/dos-flags.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/core_sources.cmake)
set(sources ${CORE_SOURCES})
file(MAKE_DIRECTORY ${OUT_DIR})
set(failed 0)

# A source in the core's folders that the list leaves out is built by nothing.
file(GLOB on_disk ${KOLVEX_ROOT}/lib/*.cpp ${KOLVEX_ROOT}/bench/*.cpp ${KOLVEX_ROOT}/snap/*.cpp)
foreach(src IN LISTS on_disk)
  if(NOT src IN_LIST sources)
    message("not in cmake/core_sources.cmake: ${src}")
    set(failed 1)
  endif()
endforeach()
foreach(src IN LISTS sources)
  get_filename_component(name ${src} NAME_WE)
  execute_process(
    COMMAND ${CXX} ${KOLVEX_DOS_CXX_FLAGS}
            -I${KOLVEX_ROOT} -c ${src} -o ${OUT_DIR}/${name}.o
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
  message(FATAL_ERROR "core sources left out of the list or not freestanding")
endif()
message("${n} core sources compile with the DOS flags and need only the core and the platform")
