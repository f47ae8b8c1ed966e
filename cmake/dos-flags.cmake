# Compiler flags of the DOS target: real-mode code for a 386, freestanding.
# Arguments pass in registers (regparm) and the stack stays 4-byte aligned:
# every function of an image is compiled here, so the convention is ours, and
# both keep the images small.
set(KOLVEX_DOS_CXX_FLAGS
  -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti
  -fno-asynchronous-unwind-tables -fno-pic -nostdlib -fno-threadsafe-statics
  -mregparm=3 -mpreferred-stack-boundary=2 -fomit-frame-pointer
  -std=gnu++20)
