// KOLPAD.COM: moves where DOS loads the next program, for the tests that
// run Kolvex at several load addresses in one boot.
//
//   KOLPAD N    stays resident keeping N paragraphs (INT 21h 31h), so that
//               the next program loads N paragraphs and an arena header (and
//               the pad's environment copy) higher; N from 16 (its PSP) to
//               65535, else it ends with level 1
//   KOLPAD      writes "LOAD ssss" (its PSP segment, four hex digits, CR LF)
//               to standard output and ends with level 0
//
// Without N it loads where a program of a name of its length loads next in
// the same environment: DOS allocates the environment copy (its strings,
// then the program's path) first and the program's block after it. So the
// file keeps the length of KOLVEX.EXE's name (KOLPAD.COM), and the tests
// call it with the environment KOLVEX.EXE then gets.
//
// 8086 code, a flat COM image: gcc -m32 -c (the C preprocessor takes the
// comments out), then ld -Ttext 0x100 --oformat binary.

    .code16
    .text
    .globl _start
_start:
    movw    $0x81, %si                  // the command tail after its length byte
    movb    0x80, %cl
    xorb    %ch, %ch
    xorw    %bx, %bx                    // N
    xorb    %dl, %dl                    // digits seen
next:
    jcxz    parsed
    lodsb
    decw    %cx
    cmpb    $' ', %al
    je      blank
    subb    $'0', %al
    cmpb    $9, %al
    ja      refuse
    movb    $1, %dl
    cbw
    xchgw   %ax, %bx                    // N * 10 + digit, refused past 65535
    movw    $10, %di
    pushw   %dx
    mulw    %di
    popw    %dx
    jc      refuse
    addw    %ax, %bx
    jc      refuse
    jmp     next
blank:
    testb   %dl, %dl                    // a blank after the digits ends them
    jz      next
parsed:
    testb   %dl, %dl
    jz      report
    cmpw    $16, %bx
    jb      refuse
    movw    %bx, %dx
    movw    $0x3100, %ax
    int     $0x21

refuse:
    movw    $0x4C01, %ax
    int     $0x21

report:
    movw    %cs, %bx
    movw    $digits, %di
    movb    $4, %ch
hex:
    movb    $4, %cl
    rolw    %cl, %bx                    // the next digit into the low nibble
    movb    %bl, %al
    andb    $0x0F, %al
    addb    $'0', %al
    cmpb    $'9', %al
    jbe     1f
    addb    $'A' - '0' - 10, %al
1:  movb    %al, (%di)
    incw    %di
    decb    %ch
    jnz     hex
    movw    $text, %dx
    movb    $0x09, %ah
    int     $0x21
    movw    $0x4C00, %ax
    int     $0x21

text:
    .ascii  "LOAD "
digits:
    .ascii  "0000\r\n$"

    .section .note.GNU-stack, "", @progbits
