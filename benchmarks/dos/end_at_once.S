// MVNOP.COM: five bytes that end the program at once, the reference run
// whose cost a benchmark subtracts from a run of MOLTVANE.COM.

        .code16
        .arch   i8086, nojumps
        .section .startup, "ax"
        .globl  _start
_start:
        movw    $0x4c00, %ax
        int     $0x21

        .section .note.GNU-stack, "", @progbits
