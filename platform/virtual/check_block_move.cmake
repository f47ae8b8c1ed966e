# Checks the machine code of the measured block moves: for each width an
# element load and an element store of that width, and nothing that would
# move the data some other way (vector registers, string moves, a memcpy).
# Usage: cmake -DOBJDUMP=objdump -DOBJECTS=<block_move.o> -P check_block_move.cmake
execute_process(COMMAND ${OBJDUMP} -d -M intel --no-show-raw-insn -C ${OBJECTS}
  OUTPUT_VARIABLE code RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objdump failed on ${OBJECTS}")
endif()
foreach(forbidden "[xyz]mm[0-9]" "rep +movs" "movs[bwdq] " "memcpy" "memmove")
  if(code MATCHES "${forbidden}")
    message(FATAL_ERROR "block moves use '${forbidden}':\n${code}")
  endif()
endforeach()
# Element accesses go through the element pointers, not the stack frame.
set(base "\\[(r[a-ds][xi]|r[0-9]+)[^]]*\\]")
foreach(size BYTE WORD DWORD)
  if(NOT code MATCHES "\n[^\n]*mov(zx)? +[a-z0-9]+,${size} PTR ${base}\n")
    message(FATAL_ERROR "no ${size} element load in the block moves:\n${code}")
  endif()
  if(NOT code MATCHES "\n[^\n]*mov +${size} PTR ${base},[a-z0-9]+\n")
    message(FATAL_ERROR "no ${size} element store in the block moves:\n${code}")
  endif()
endforeach()
message(STATUS "block moves: one load and one store of each width per element")
