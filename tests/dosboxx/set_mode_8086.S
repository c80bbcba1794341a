// MV86MODE.COM XX: sets video mode XX (two hexadecimal digits) through INT
// 10h 00h, which also blanks the screen and puts the cursor home. For the
// CPUs on which MVSETUP, a 386 program, refuses to run; and unlike the
// shell's CLS it writes nothing through DOS. 8086 instructions only.

        .code16
        .arch   i8086, nojumps
        .section .startup, "ax"
        .globl  _start
_start:
        movw    $0x81, %si
        cld
1:      lodsb
        cmpb    $' ', %al
        je      1b
        decw    %si
        call    hex_byte
        movb    $0x00, %ah
        int     $0x10
        movw    $0x4c00, %ax
        int     $0x21

#include "hex_byte_8086.inc"

        .section .rodata
usage_text:
        .ascii  "usage: MV86MODE XX\r\n$"

        .section .note.GNU-stack, "", @progbits
