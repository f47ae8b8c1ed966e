/* A DOS program as a flat image loaded at offset 100h of its PSP's segment:
   CS = DS = ES = SS, one 64 KiB segment holding the PSP, code, data, .bss and
   the stack. Without the "MZ" signature DOS loads the file as such an image
   whatever its extension.

   The stack's top is at FFF0h, where 32-bit address arithmetic on ESP can
   never run past the segment's end. The program's link line defines
     COPY_AREA_PARAGRAPHS    paragraphs kept at DS + 1000h, where CopyTarget
                             lies (Kolvex; 0 for a program without one)
   and this script derives the size of the memory block the program keeps.

   A program with a copy area measures: it places what it writes while it
   measures on 4 KiB pages of linear memory apart from its code, and its
   start-up code zeroes all of the segment past the image (below). */

/* The link writes ELF, where --gc-sections drops what the program never
   reaches (the binary format keeps every input section); objcopy -O binary
   then makes the flat image from it. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_TOP = 0xFFF0;
MIN_STACK = 0x800;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.dos_start))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    __image_end = .;

    /* Not in the file: the start-up code zeroes it, DOS does not. */
    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        /* First, right after the image: an area in which the program places
           its large blocks from where DOS loaded it (platform/dos/pages.h),
           so that whatever else .bss holds lies past them. */
        *(.bss.dos_pages)
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(2);
        __bss_end = .;
    }

    /* The stack sits above .bss, its top at STACK_TOP; the block ends one
       paragraph after that top, then the copy area's paragraphs follow. */
    __stack_top = STACK_TOP;
    __block_paragraphs = (STACK_TOP >> 4) + 1 + COPY_AREA_PARAGRAPHS;
    __stack_top_paragraphs = (STACK_TOP >> 4) + 1;
    __copy_area_paragraphs = COPY_AREA_PARAGRAPHS;

    /* Where the start-up code stops zeroing the segment: after .bss, or
       for a program that measures at DOS's return word at FFFEh (which DOS
       wrote as it started the program), so that the stack's pages too hold
       nothing that a program before it left there. Code left in memory by
       the shell or an earlier program is still code to an emulator that
       translated it, and makes each store into its page slow for as long
       as its bytes stand. */
    __zero_end = COPY_AREA_PARAGRAPHS ? 0xFFFE : __bss_end;

    /* Static constructors would never run: every object must be constant
       initialized. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "a static object needs a constructor at run time")

    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr)
        *(.fini_array .fini_array.* .dtors .dtors.*)
    }
}

ASSERT(__bss_end + MIN_STACK <= STACK_TOP, "code, data, .bss and stack do not fit below STACK_TOP")
