# DOS target: real-mode code for a 386, built with this machine's own g++ and
# binutils. Objects are ELF32 (link-time optimized); platform/dos links them
# through g++ and ld into an ELF file and makes of it, with objcopy, the flat
# image loaded at offset 100h (a COM image under an .EXE name).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

find_program(KOLVEX_DOS_GCC NAMES gcc REQUIRED)
find_program(KOLVEX_DOS_GXX NAMES g++ REQUIRED)
find_program(KOLVEX_DOS_LD NAMES ld ld.bfd REQUIRED)
find_program(KOLVEX_DOS_AR NAMES gcc-ar REQUIRED)
find_program(KOLVEX_DOS_RANLIB NAMES gcc-ranlib REQUIRED)
find_program(KOLVEX_DOS_OBJDUMP NAMES objdump REQUIRED)
find_program(KOLVEX_DOS_OBJCOPY NAMES objcopy REQUIRED)
set(CMAKE_C_COMPILER ${KOLVEX_DOS_GCC})
set(CMAKE_CXX_COMPILER ${KOLVEX_DOS_GXX})
set(CMAKE_ASM_COMPILER ${KOLVEX_DOS_GCC})
set(CMAKE_LINKER ${KOLVEX_DOS_LD})
# Archives of link-time optimized objects need the LTO plugin.
set(CMAKE_AR ${KOLVEX_DOS_AR})
set(CMAKE_RANLIB ${KOLVEX_DOS_RANLIB})
set(CMAKE_OBJDUMP ${KOLVEX_DOS_OBJDUMP})
set(CMAKE_OBJCOPY ${KOLVEX_DOS_OBJCOPY})

# No C library exists for the target: the compiler checks build archives only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

include(${CMAKE_CURRENT_LIST_DIR}/dos-flags.cmake)
list(JOIN KOLVEX_DOS_CXX_FLAGS " " _kolvex_dos_cxx_flags)
set(CMAKE_CXX_FLAGS_INIT "${_kolvex_dos_cxx_flags}")
set(CMAKE_C_FLAGS_INIT "-m16 -march=i386 -Os -ffreestanding -fno-pic -nostdlib")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
set(CMAKE_C_FLAGS_MINSIZEREL_INIT "")
set(CMAKE_ASM_FLAGS_MINSIZEREL_INIT "")
# The flags above are the whole story: no -O2/-g from the build type.
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO_INIT "")
set(CMAKE_CXX_FLAGS_DEBUG_INIT "")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
