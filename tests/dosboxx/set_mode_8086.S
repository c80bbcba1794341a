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
        call    hex_digit
        movb    $4, %cl
        shlb    %cl, %al
        movb    %al, %ah
        lodsb
        call    hex_digit
        orb     %ah, %al
        movb    $0x00, %ah
        int     $0x10
        movw    $0x4c00, %ax
        int     $0x21

// AL: a hexadecimal digit, made its value.
hex_digit:
        cmpb    $'0', %al
        jb      .Lusage
        cmpb    $'9', %al
        ja      1f
        subb    $'0', %al
        ret
1:      andb    $0xdf, %al              // a to f as A to F
        cmpb    $'A', %al
        jb      .Lusage
        cmpb    $'F', %al
        ja      .Lusage
        subb    $'A' - 10, %al
        ret

.Lusage:
        movw    $usage_text, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4c63, %ax            // exit code 99, as the other helpers
        int     $0x21

        .section .rodata
usage_text:
        .ascii  "usage: MV86MODE XX\r\n$"

        .section .note.GNU-stack, "", @progbits
