// MVCLOSE.COM: stays resident and, whenever a program ends (INT 21h 4Ch,
// INT 20h), closes its handles 0 and 1 first, then lets DOS end it.
//
// DOSBox-X's WebAssembly build now and then traps ("null function or
// function signature mismatch") when DOS itself closes a file that a
// program left open at its end, such as a standard output redirected to a
// file by the batch file. A file that the program closed itself never
// does. Nothing of the program's output is lost: every byte was written
// before it asked to end. 8086 instructions only.

        .code16
        .arch   i8086, nojumps
        .section .startup, "ax"
        .globl  _start
_start:
        jmp     install

        .balign 2
previous_int21:         .word 0, 0
previous_int20:         .word 0, 0

int21_handler:
        cmpb    $0x4c, %ah
        jne     1f
        call    close_standard_handles
1:      ljmp    *%cs:previous_int21

int20_handler:
        call    close_standard_handles
        ljmp    *%cs:previous_int20

// Closes handles 0 and 1 of the current program; all registers kept.
close_standard_handles:
        pushw   %ax
        pushw   %bx
        pushf
        movw    $1, %bx
1:      movb    $0x3e, %ah
        pushf                           // a call of the previous handler, as
        lcall   *%cs:previous_int21     // INT 21h would: ours would loop
        decw    %bx
        jns     1b
        popf
        popw    %bx
        popw    %ax
        ret
resident_end:

install:
        movw    $0x3521, %ax
        int     $0x21
        movw    %bx, previous_int21
        movw    %es, previous_int21 + 2
        movw    $0x3520, %ax
        int     $0x21
        movw    %bx, previous_int20
        movw    %es, previous_int20 + 2
        movw    $int21_handler, %dx
        movw    $0x2521, %ax
        int     $0x21
        movw    $int20_handler, %dx
        movw    $0x2520, %ax
        int     $0x21
        // Keep the program segment prefix and the resident part.
        movw    $resident_end + 15, %dx
        movb    $4, %cl
        shrw    %cl, %dx
        movw    $0x3100, %ax
        int     $0x21

        .section .note.GNU-stack, "", @progbits
