// Start-up code of a .COM program: DOS loads the image at CS:0100h with the
// program segment prefix at CS:0000h and CS = DS = ES = SS.
//
// In order: refuse a CPU older than the 386 (using 16-bit instructions
// only), check that the segment DOS gave us holds the image, its .bss and
// the stack, put the stack at the top of the segment with the high half of
// ESP clear, zero .bss, then call dos_start() in C++, which never returns.
// What lies in .noinit is not zeroed: it holds whatever was in memory until
// the program writes it.

        .code16
        .section .startup, "ax"
        .globl  _start
_start:
        // An 8086 or 80186 keeps FLAGS bits 12-15 set; a 286 in real mode
        // keeps bits 12-14 clear. Only a 386 or later lets us change them.
        pushf
        popw    %bx                     // BX: the flags as DOS left them
        movw    %bx, %ax
        andw    $0x0fff, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        andw    $0xf000, %ax
        cmpw    $0xf000, %ax
        je      .Lnot_386
        movw    %bx, %ax
        orw     $0x7000, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        testw   $0x7000, %ax
        jz      .Lnot_386
        pushw   %bx
        popf

        // PSP offset 2: the first segment after the memory DOS gave us.
        movw    %cs, %dx
        movw    %cs:2, %ax
        subw    %dx, %ax                // AX: paragraphs of our block
        cmpw    $__memory_paragraphs, %ax
        jb      .Lno_memory

        xorl    %esi, %esi              // top of stack: end of segment
        cmpw    $0x1000, %ax
        jae     1f
        shlw    $4, %ax
        movw    %ax, %si
1:      movw    %cs, %ax
        cli
        movw    %ax, %ss
        movl    %esi, %esp
        sti
        movw    %ax, %ds
        movw    %ax, %es

        // Four bytes at a time: a run's start-up cost is mostly this.
        cld
        movw    $__bss_start, %di
        movw    $__bss_dwords, %cx
        xorl    %eax, %eax
        rep stosl

        calll   dos_start
        movw    $0x4c00, %ax            // not reached: dos_start never returns
        int     $0x21

.Lno_memory:
        movw    $.Lno_memory_text, %dx
        jmp     .Lrefuse
.Lnot_386:
        movw    $.Lnot_386_text, %dx
.Lrefuse:
        movb    $0x09, %ah
        int     $0x21
        int     $0x20                   // the end that works on every DOS

.Lnot_386_text:
        .ascii  "Moltvane needs a 386 or later\r\n$"
.Lno_memory_text:
        .ascii  "Moltvane needs more free memory\r\n$"

        .section .note.GNU-stack, "", @progbits
