# Prints an image's file size and how its 64 KiB segment is used, from the
# ELF link of the same objects.
file(SIZE ${IMAGE} image_bytes)
execute_process(COMMAND nm ${ELF} OUTPUT_VARIABLE symbols)
foreach(sym __image_end __bss_start __bss_end __stack_top __block_paragraphs)
  string(REGEX MATCH "([0-9a-f]+) [A-Za-z] ${sym}\n" m "${symbols}")
  set(${sym} "${CMAKE_MATCH_1}")
endforeach()
get_filename_component(name ${IMAGE} NAME)
math(EXPR bss "0x${__bss_end} - 0x${__bss_start}")
math(EXPR stack "0x${__stack_top} - 0x${__bss_end}")
message(STATUS "${name}: ${image_bytes} bytes in the file (100h..${__image_end}h), "
               ".bss ${bss} bytes, stack ${stack} bytes below ${__stack_top}h, "
               "block ${__block_paragraphs}h paragraphs")
