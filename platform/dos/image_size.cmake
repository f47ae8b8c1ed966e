# Prints an image's file size and how its 64 KiB segment is used, from the
# linker's map file.
file(SIZE ${IMAGE} image_bytes)
file(READ ${MAP} map)
foreach(sym __image_end __bss_start __bss_end __stack_top __block_paragraphs)
  string(REGEX MATCH "0x0*([0-9a-f]+) +${sym} = " m "${map}")
  if(NOT m)
    message(FATAL_ERROR "${sym} is not in ${MAP}")
  endif()
  set(${sym} "${CMAKE_MATCH_1}")
endforeach()
get_filename_component(name ${IMAGE} NAME)
math(EXPR text_data "0x${__image_end} - 0x100")
math(EXPR bss "0x${__bss_end} - 0x${__bss_start}")
math(EXPR stack "0x${__stack_top} - 0x${__bss_end}")
message(STATUS "${name}: ${image_bytes} bytes (code and data 100h..${__image_end}h), "
               ".bss ${bss} bytes from ${__bss_start}h, stack ${stack} bytes up to ${__stack_top}h, "
               "memory block ${__block_paragraphs}h paragraphs")
if(NOT image_bytes EQUAL text_data)
  message(FATAL_ERROR "${name}: the file is not the image the map describes")
endif()
