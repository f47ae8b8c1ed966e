// Start-up of a DOS program image. DOS enters at offset 100h with CS, DS, ES
// and SS all at the PSP and gives the program the largest free memory block;
// it clears none of it. Before any compiled code runs this checks for a 386
// (on an older processor it prints one line and ends), makes the program's
// own data and stack current, zeroes .bss (for a program that measures, all
// of its segment past the image) and, when the block reaches it, the copy
// area after the segment; then it calls dosMain, which never returns.
//
// The compiled code is 32-bit code under operand and address prefixes
// (-m16): it expects ESP's upper half clear, DF clear and ES = DS = SS.

    .code16
    .section .text.dos_start, "ax"
    .globl _start
_start:
    // The processor first, with instructions an 8086 runs: the rest of the
    // program is 386 code, which an older processor cannot run at all (it
    // would hang or crash, not fail). FLAGS bits 12-15 tell: an 8086 or
    // 80186 always sets them, a 286 in real mode always clears them; only a
    // 386 or later keeps what is written there. DOS's own stack is still in
    // use here.
    pushf
    popw    %ax
    movw    %ax, %cx                    // FLAGS as DOS gave them
    andw    $0x0FFF, %ax
    pushw   %ax
    popf
    pushf
    popw    %ax
    andw    $0xF000, %ax
    cmpw    $0xF000, %ax
    je      no_cpu386
    movw    %cx, %ax
    orw     $0xF000, %ax
    pushw   %ax
    popf
    pushf
    popw    %ax
    pushw   %cx
    popf
    testw   $0xF000, %ax
    jnz     start386

    // One line through DOS and the level lib::LevelNoCpu386 (97): nothing of
    // the program has run, so no file, no hook and no termination line.
no_cpu386:
    movw    $no_cpu386_text, %dx
    movb    $0x09, %ah
    int     $0x21
    movw    $0x4C61, %ax
    int     $0x21

    // The check ends here: the image test reads the code from _start to
    // this text as 8086 code.
    .globl  no_cpu386_text
no_cpu386_text:
    .ascii  PROGRAM_FILE_NAME
    .ascii  " needs an 80386 or later processor.\r\n$"

    .globl  start386
start386:
    cli
    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ax, %es
    movw    %ax, %ss
    movl    $__stack_top, %esp
    sti
    cld

    // PSP offset 2: the first segment past the block. A block that cannot
    // hold the 64 KiB segment (stack included) cannot run the program: end
    // at once with DOS's "insufficient memory".
    movw    2, %bx
    subw    %ax, %bx
    cmpw    $__stack_top_paragraphs, %bx
    jb      no_memory

    movw    $__bss_start, %di
    movw    $__zero_end, %cx            // dos.ld: .bss's end, or FFFEh
    subw    %di, %cx
    shrw    $1, %cx
    xorw    %ax, %ax
    rep stosw

    // The copy area, from DS + 1000h: CopyTarget and the paragraphs before
    // it. A smaller block makes the resize at start fail with DOS's own
    // code, through the program's exit path.
    movw    $__copy_area_paragraphs, %cx
    jcxz    zeroed
    cmpw    $__block_paragraphs, %bx
    jb      zeroed
    shlw    $3, %cx                     // paragraphs to words
    movw    %ds, %ax
    addw    $0x1000, %ax
    movw    %ax, %es
    xorw    %di, %di
    xorw    %ax, %ax
    rep stosw
    movw    %ds, %ax
    movw    %ax, %es
zeroed:
    xorl    %eax, %eax
    movl    %eax, %ebx
    movl    %eax, %ecx
    movl    %eax, %edx
    movl    %eax, %esi
    movl    %eax, %edi
    movl    %eax, %ebp
    calll   dosMain
    // dosMain ends the process; nothing comes back.

no_memory:
    movw    $0x4C08, %ax
    int     $0x21

    .section .note.GNU-stack, "", @progbits
