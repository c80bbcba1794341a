// MV86RUN.COM RESULT DUMP PROGRAM [TAIL]: runs PROGRAM through INT 21h
// 4B00h with the rest of the command tail (from the blank before TAIL),
// then writes its return code from INT 21h 4Dh to RESULT and, unless DUMP
// is "-", the state of the screen to DUMP in the form of screen_state.cpp
// (no palette). 8086 instructions only: it runs on the CPUs on which
// MOLTVANE.COM and the other helpers, 386 programs, refuse to.

        .code16
        .arch   i8086, nojumps
        .section .startup, "ax"
        .globl  _start
_start:
        movw    $stack_top, %sp

        // The words of the tail, each ended by a zero in place.
        movw    $0x81, %si
        call    next_word
        movw    %ax, result_name
        call    next_word
        movw    %ax, dump_name
        call    next_word
        movw    %ax, program_name
        // The blank that ended the program's name starts its tail.
        cmpb    $0, (%si)
        je      1f
        movb    $' ', %al
        call    copy_tail
1:
        // Keep our own block only: the rest of memory is the program's.
        movw    $__memory_paragraphs, %bx
        movb    $0x4a, %ah
        int     $0x21
        jc      .Lno_memory

        movw    %cs, %ax
        movw    %ax, exec_tail_segment
        movw    %ax, exec_fcb1_segment
        movw    %ax, exec_fcb2_segment
        movw    program_name, %dx
        movw    $exec_block, %bx
        movw    %sp, saved_sp
        movw    $0x4b00, %ax
        int     $0x21
        // DOS 2 keeps nothing but CS:IP.
        cli
        movw    %cs, %bx
        movw    %bx, %ss
        movw    %cs:saved_sp, %sp
        sti
        movw    %bx, %ds
        movw    %bx, %es
        cld
        jc      .Lexec_failed

        movw    $buffer, %di
        movw    dump_name, %si
        cmpw    $0x002d, (%si)          // "-" and its zero: no dump
        je      1f
        call    dump_screen
        movw    dump_name, %dx
        call    save_buffer
1:
        movw    $buffer, %di
        movb    $0x4d, %ah
        int     $0x21
        movw    %ax, %bx
        movw    $exit_key, %si
        call    put_text
        movb    %bl, %al
        call    put_hex2
        call    put_line_end
        movw    $exit_type_key, %si
        call    put_text
        movb    %bh, %al
        call    put_hex2
        call    put_line_end
        movw    result_name, %dx
        call    save_buffer
        movw    $0x4c00, %ax
        int     $0x21

.Lusage:
        movw    $usage_text, %dx
        jmp     .Lfail
.Lno_memory:
        movw    $no_memory_text, %dx
        jmp     .Lfail
.Lexec_failed:
        movw    $exec_failed_text, %dx
.Lfail:
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4c63, %ax            // exit code 99, as the other helpers
        int     $0x21

// SI: in the tail. Skips blanks and returns the word's start in AX; the
// byte after the word becomes 0. SI is left after that byte when it was a
// blank, on it when it was the tail's closing 0Dh.
next_word:
1:      cmpb    $' ', (%si)
        je      2f
        cmpb    $0x09, (%si)
        jne     3f
2:      incw    %si
        jmp     1b
3:      movw    %si, %ax
        cmpb    $0x0d, (%si)
        je      .Lusage
4:      incw    %si
        cmpb    $' ', (%si)
        je      5f
        cmpb    $0x09, (%si)
        je      5f
        cmpb    $0x0d, (%si)
        jne     4b
        // The last word: its end is the tail's end.
        movb    $0, (%si)
        ret
5:      movb    $0, (%si)
        incw    %si
        ret

// AL: the first byte of the program's tail, SI: the rest up to 0Dh.
copy_tail:
        movw    $exec_tail + 1, %di
        stosb
1:      lodsb
        cmpb    $0x0d, %al
        je      2f
        stosb
        jmp     1b
2:      movb    $0x0d, (%di)
        movw    %di, %ax
        subw    $exec_tail + 1, %ax
        movb    %al, exec_tail
        ret

// DI: buffer end. Appends the screen state.
dump_screen:
        movb    $0x0f, %ah
        call    video
        movb    %bh, page
        movb    %ah, columns
        andb    $0x7f, %al
        movb    %al, mode
        movw    $mode_key, %si
        call    put_key_hex2
        movb    columns, %al
        movw    $columns_key, %si
        call    put_key_hex2

        // INT 10h 1130h: DL = rows - 1; without the service DL stays 0.
        movw    $0x1130, %ax
        xorw    %bx, %bx
        xorw    %dx, %dx
        call    video
        movb    $25, %al
        orb     %dl, %dl
        jz      1f
        movb    %dl, %al
        incb    %al
1:      movb    %al, rows
        movw    $rows_key, %si
        call    put_key_hex2
        movb    page, %al
        movw    $page_key, %si
        call    put_key_hex2

        movb    $0x03, %ah
        movb    page, %bh
        call    video
        movb    %dh, %al
        movw    $cursor_row_key, %si
        call    put_key_hex2
        movb    %dl, %al
        movw    $cursor_column_key, %si
        call    put_key_hex2
        movw    $cursor_shape_key, %si
        call    put_text
        movw    %cx, %ax
        call    put_hex4
        call    put_line_end

        movw    $0x3300, %ax
        int     $0x21
        movb    %dl, %al
        movw    $break_key, %si
        call    put_key_hex2

        movw    $0x3524, %ax
        int     $0x21                   // ES:BX, and ES is our buffer's
        movw    %es, %ax
        pushw   %ds
        popw    %es
        movw    $int24_key, %si
        pushw   %ax
        call    put_text
        popw    %ax
        call    put_hex4
        movb    $':', %al
        stosb
        movw    %bx, %ax
        call    put_hex4
        call    put_line_end

        movb    mode, %al
        movb    $1, %ah
        cmpb    $3, %al
        jbe     2f
        cmpb    $7, %al
        je      2f
        movb    $0, %ah
2:      movb    %ah, %al
        movw    $text_mode_key, %si
        call    put_key_hex2
        cmpb    $0, %al
        je      .Ldump_done

        // The page starts at the BIOS's regen start offset.
        movw    $0xb800, %dx
        cmpb    $7, mode
        jne     3f
        movw    $0xb000, %dx
3:      pushw   %ds
        movw    $0x40, %ax
        movw    %ax, %ds
        movw    0x4e, %bx
        popw    %ds
        movb    rows, %ch
4:      movw    $row_key, %si
        call    put_text
        movb    columns, %cl
5:      pushw   %ds
        movw    %dx, %ds
        movw    (%bx), %ax              // AL character, AH attribute
        popw    %ds
        pushw   %ax
        call    put_hex2
        popw    %ax
        movb    %ah, %al
        call    put_hex2
        addw    $2, %bx
        decb    %cl
        jnz     5b
        call    put_line_end
        decb    %ch
        jnz     4b
.Ldump_done:
        ret

// INT 10h keeping BP and ES, which some services change.
video:
        pushw   %bp
        pushw   %es
        int     $0x10
        popw    %es
        popw    %bp
        ret

// SI: a key with its "=", AL: a value. Appends "key=XX" and a line end.
put_key_hex2:
        pushw   %ax
        call    put_text
        popw    %ax
        pushw   %ax
        call    put_hex2
        call    put_line_end
        popw    %ax
        ret

// SI: zero-ended text, appended at DI.
put_text:
1:      lodsb
        orb     %al, %al
        jz      2f
        stosb
        jmp     1b
2:      ret

put_line_end:
        movw    $0x0a0d, %ax
        stosw
        ret

put_hex4:
        pushw   %ax
        movb    %ah, %al
        call    put_hex2
        popw    %ax
        // fall through to the low byte
put_hex2:
        pushw   %ax
        pushw   %cx
        movb    %al, %ah
        movb    $4, %cl
        shrb    %cl, %al
        call    put_digit
        movb    %ah, %al
        andb    $0x0f, %al
        call    put_digit
        popw    %cx
        popw    %ax
        ret

put_digit:
        addb    $'0', %al
        cmpb    $'9', %al
        jbe     1f
        addb    $'A' - '9' - 1, %al
1:      stosb
        ret

// DX: file name. Writes the buffer up to DI to a new file, then starts the
// buffer again.
save_buffer:
        pushw   %di
        movb    $0x3c, %ah
        xorw    %cx, %cx
        int     $0x21
        popw    %cx
        jc      .Lsave_failed
        movw    %ax, %bx
        subw    $buffer, %cx
        movw    $buffer, %dx
        movb    $0x40, %ah
        int     $0x21
        movb    $0x3e, %ah
        int     $0x21
        movw    $buffer, %di
        ret
.Lsave_failed:
        movw    $save_failed_text, %dx
        jmp     .Lfail

        .section .rodata
usage_text:
        .ascii  "usage: MV86RUN RESULT DUMP PROGRAM [TAIL]\r\n$"
no_memory_text:
        .ascii  "MV86RUN: cannot shrink memory\r\n$"
exec_failed_text:
        .ascii  "MV86RUN: cannot run the program\r\n$"
save_failed_text:
        .ascii  "MV86RUN: cannot create a result file\r\n$"
exit_key:           .asciz "exit="
exit_type_key:      .asciz "exit_type="
mode_key:           .asciz "mode="
columns_key:        .asciz "columns="
rows_key:           .asciz "rows="
page_key:           .asciz "page="
cursor_row_key:     .asciz "cursor_row="
cursor_column_key:  .asciz "cursor_column="
cursor_shape_key:   .asciz "cursor_shape="
break_key:          .asciz "break="
int24_key:          .asciz "int24="
text_mode_key:      .asciz "text_mode="
row_key:            .asciz "row="

        .section .data
exec_block:
        .word   0                       // a copy of our environment
        .word   exec_tail
exec_tail_segment:
        .word   0
        .word   0x5c
exec_fcb1_segment:
        .word   0
        .word   0x6c
exec_fcb2_segment:
        .word   0
exec_tail:                              // empty unless copy_tail fills it
        .byte   0, 0x0d
        .skip   126

        .section .bss
result_name:    .skip 2
dump_name:      .skip 2
program_name:   .skip 2
saved_sp:       .skip 2
mode:           .skip 1
columns:        .skip 1
rows:           .skip 1
page:           .skip 1
        .balign 2
// Up to 50 rows of 80 cells at 4 digits a cell, and the lines before them.
buffer:         .skip 16800
        .balign 2
                .skip 512
stack_top:

        .section .note.GNU-stack, "", @progbits
