# Compiles each core source (lib/, bench/, snap/) with the DOS target's flags.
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
  endif()
endforeach()
list(LENGTH sources n)
if(failed)
  message(FATAL_ERROR "core sources do not compile freestanding")
endif()
message("${n} core sources compile with the DOS flags")
