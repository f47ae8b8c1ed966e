# Compiler flags of the DOS target: real-mode code for a 386, freestanding.
set(KOLVEX_DOS_CXX_FLAGS
  -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti
  -fno-asynchronous-unwind-tables -fno-pic -nostdlib -fno-threadsafe-statics
  -std=gnu++20)
