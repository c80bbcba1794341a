// MVVIDEO.COM [H] [D=xx]: stays resident and answers INT 10h questions in
// place of the emulator's BIOS, counting the calls it answers:
//   H      AH = EFh, the query of a Hercules driver (MSHERC and the like):
//          DL = 00h (a Hercules Graphics Card), DH = 01h ("full" mode)
//   D=xx   AX = 1A00h, the display combination code: AL = 1Ah, BL = xx,
//          BH = 00h (no second display)
// Every other call goes on to the BIOS. A test reads the counts through
// the INT 10h vector: its segment holds the signature "MVVIDEO" at 0104h,
// then the number of EFh calls answered (a word at 010Ch) and of 1A00h
// calls answered (a word at 010Eh). 8086 instructions only.

        .code16
        .arch   i8086, nojumps
        .section .startup, "ax"
        .globl  _start
_start:
        jmp     install
        .balign 4
        .ascii  "MVVIDEO\0"
hercules_calls:         .word 0
combination_calls:      .word 0
answer_hercules:        .byte 0
answer_combination:     .byte 0
combination_code:       .byte 0
        .balign 2
previous:               .word 0, 0

handler:
        cmpb    $0xef, %ah
        jne     1f
        cmpb    $0, %cs:answer_hercules
        je      .Lchain
        incw    %cs:hercules_calls
        movw    $0x0100, %dx
        iret
1:      cmpw    $0x1a00, %ax
        jne     .Lchain
        cmpb    $0, %cs:answer_combination
        je      .Lchain
        incw    %cs:combination_calls
        movb    $0x1a, %al
        movb    %cs:combination_code, %bl
        movb    $0, %bh
        iret
.Lchain:
        ljmp    *%cs:previous
resident_end:

install:
        movw    $0x81, %si
        cld
.Lword:
        lodsb
        cmpb    $' ', %al
        je      .Lword
        cmpb    $0x09, %al
        je      .Lword
        cmpb    $0x0d, %al
        je      .Linstall
        andb    $0xdf, %al              // upper case
        cmpb    $'H', %al
        jne     1f
        movb    $1, answer_hercules
        jmp     .Lword
1:      cmpb    $'D', %al
        jne     usage_exit
        cmpb    $'=', (%si)
        jne     usage_exit
        incw    %si
        call    hex_byte
        movb    %al, combination_code
        movb    $1, answer_combination
        jmp     .Lword

.Linstall:
        movw    $0x3510, %ax
        int     $0x21
        movw    %bx, previous
        movw    %es, previous + 2
        movw    $handler, %dx
        movw    $0x2510, %ax
        int     $0x21
        // Keep the program segment prefix and the resident part.
        movw    $resident_end + 15, %dx
        movb    $4, %cl
        shrw    %cl, %dx
        movw    $0x3100, %ax
        int     $0x21

#include "hex_byte_8086.inc"

        .section .rodata
usage_text:
        .ascii  "usage: MVVIDEO [H] [D=xx]\r\n$"

        .section .note.GNU-stack, "", @progbits
