// MVLAUNCH's INT 21h hook, active while the launched program runs.
//
// On every INT 21h 4Ch (the program ending) it records the INT 24h vector
// as the program leaves it, before DOS puts back the one saved in the
// program's PSP, and counts the handles 5 to 19 still open in the
// program's job file table (DS is the PSP of a .COM). On every INT 21h 3Dh
// (open) it records the access byte (AL), the INT 24h vector and the
// Ctrl-Break checking state during the run. On 4Ch it also records the
// program's code segment.
//
// On INT 21h 0Ch (flush the keyboard buffer, then a DOS input function) it
// counts the call and records the input function; with a prompt key set it
// flushes, then stores that key as if pressed after the flush, and lets
// DOS's input function take it.
//
// With a fault armed it also plays DOS raising a critical error:
// - on INT 21h 3Dh (open) it records the INT 24h vector in place, takes a
//   free handle as an open cut off midway can leave it, pushes the
//   program's registers as DOS does and calls INT 24h with the armed AH, DI
//   and a device header whose attribute word is the armed one. When the
//   handler returns, its answer is recorded, the handle let go and the open
//   fails with carry and error 53h, as DOS does on "fail". A handler that
//   unwinds to the program never comes back here.
// - on INT 21h 0Dh (disk reset) it raises a drive-not-ready error inside
//   the reset and records the answer.
//
// With a write fault armed it plays standard output's device failing: after
// the armed number of good bytes, every INT 21h 40h on handle 1 and every
// INT 21h 06h output raises a critical error with the armed AH, DI and
// device attribute, counted, then fails the call as DOS does on "fail"
// (carry, AX = 53h) and writes nothing. The answer is recorded.

        .code16
        .text
        .globl  int21_hook
int21_hook:
        cmpb    $0x4c, %ah
        je      .Lexit
        cmpb    $0x3d, %ah
        je      .Lopen
        cmpb    $0x0c, %ah
        je      .Lprompt
        cmpb    $0, %cs:hook_write_armed
        je      1f
        cmpb    $0x40, %ah
        je      .Lwrite
        cmpb    $0x06, %ah
        je      .Lconsole_write
1:
        cmpb    $0, %cs:hook_fault_armed
        je      .Lchain
        cmpb    $0x0d, %ah
        je      .Lreset
.Lchain:
        ljmp    *%cs:hook_previous

.Lprompt:
        incb    %cs:hook_prompt_waits
        movb    %al, %cs:hook_prompt_function
        cmpw    $0, %cs:hook_prompt_key
        je      .Lchain
        pushw   %ax
        movw    $0x0c00, %ax            // the flush, done here
        pushf
        lcall   *%cs:hook_previous
        pushw   %cx
        movw    %cs:hook_prompt_key, %cx
        movb    $0x05, %ah              // the key pressed after it
        int     $0x16
        popw    %cx
        popw    %ax
        movb    $0x07, %ah              // and the wait
        jmp     .Lchain

.Lexit:
        pushw   %bp
        movw    %sp, %bp
        pushw   %ax
        movw    4(%bp), %ax             // the program's CS
        movw    %ax, %cs:hook_program_segment
        popw    %ax
        popw    %bp
        pushw   %ax
        pushw   %bx
        pushw   %cx
        pushw   %si
        pushw   %ds
        movw    $0x1d, %si
        movw    $15, %cx
        xorb    %bl, %bl
1:      cmpb    $0xff, (%si)
        je      2f
        incb    %bl
2:      incw    %si
        loop    1b
        movb    %bl, %cs:hook_handles_at_exit
        xorw    %ax, %ax
        movw    %ax, %ds
        movw    0x90, %ax
        movw    %ax, %cs:hook_int24_at_exit
        movw    0x92, %ax
        movw    %ax, %cs:hook_int24_at_exit+2
        popw    %ds
        popw    %si
        popw    %cx
        popw    %bx
        popw    %ax
        jmp     .Lchain

.Lopen:
        movb    %al, %cs:hook_open_access
        pushw   %ax
        pushw   %dx
        pushw   %ds
        xorw    %ax, %ax
        movw    %ax, %ds
        movw    0x90, %ax
        movw    %ax, %cs:hook_int24_at_open
        movw    0x92, %ax
        movw    %ax, %cs:hook_int24_at_open+2
        popw    %ds
        movw    $0x3300, %ax
        int     $0x21
        movb    %dl, %cs:hook_break_at_open
        popw    %dx
        popw    %ax
        cmpb    $0, %cs:hook_fault_armed
        je      .Lchain

        pushw   %ax
        pushw   %cx
        pushw   %si
        movw    $0x18, %si
        movw    $20, %cx
1:      cmpb    $0xff, (%si)
        je      2f
        incw    %si
        loop    1b
        xorw    %si, %si
        jmp     3f
2:      movb    0x18, %al               // the system file of handle 0
        movb    %al, (%si)
3:      movw    %si, %cs:hook_taken_slot
        popw    %si
        popw    %cx
        popw    %ax

        pushw   %es
        pushw   %ds
        pushw   %bp
        pushw   %di
        pushw   %si
        pushw   %dx
        pushw   %cx
        pushw   %bx
        pushw   %ax
        movb    %cs:hook_fault_ah, %ah
        movb    $2, %al                 // drive C:
        movw    %cs:hook_fault_di, %di
        movw    %cs, %bp
        movw    $hook_device_header, %si
        int     $0x24
        movb    %al, %cs:hook_open_answer
        popw    %ax
        popw    %bx
        popw    %cx
        popw    %dx
        popw    %si
        popw    %di
        popw    %bp
        popw    %ds
        popw    %es

        pushw   %si
        movw    %cs:hook_taken_slot, %si
        testw   %si, %si
        jz      4f
        movb    $0xff, (%si)
4:      popw    %si
        movw    $0x53, %ax
        pushw   %bp
        movw    %sp, %bp
        orw     $1, 6(%bp)              // carry in the caller's flags
        popw    %bp
        iret

.Lwrite:
        cmpw    $1, %bx
        jne     .Lchain
        jmp     .Ldevice_write
.Lconsole_write:
        cmpb    $0xff, %dl              // DL = FFh is input
        je      .Lchain
.Ldevice_write:
        cmpw    $0, %cs:hook_write_good
        je      1f
        decw    %cs:hook_write_good
        jmp     .Lchain
1:
        incw    %cs:hook_write_faults
        pushw   %es
        pushw   %ds
        pushw   %bp
        pushw   %di
        pushw   %si
        pushw   %dx
        pushw   %cx
        pushw   %bx
        pushw   %ax
        movb    %cs:hook_write_ah, %ah
        movb    $0, %al
        movw    %cs:hook_write_di, %di
        movw    %cs, %bp
        movw    $hook_write_device_header, %si
        int     $0x24
        movb    %al, %cs:hook_write_answer
        popw    %ax
        popw    %bx
        popw    %cx
        popw    %dx
        popw    %si
        popw    %di
        popw    %bp
        popw    %ds
        popw    %es
        movw    $0x53, %ax
        pushw   %bp
        movw    %sp, %bp
        orw     $1, 6(%bp)              // carry in the caller's flags
        popw    %bp
        iret

.Lreset:
        pushw   %es
        pushw   %ds
        pushw   %bp
        pushw   %di
        pushw   %si
        pushw   %dx
        pushw   %cx
        pushw   %bx
        pushw   %ax
        movb    $0x38, %ah              // disk, read; fail, retry, ignore
        movb    $2, %al
        movw    $0x02, %di              // drive not ready
        movw    %cs, %bp
        movw    $hook_device_header, %si
        int     $0x24
        movb    %al, %cs:hook_reset_answer
        popw    %ax
        popw    %bx
        popw    %cx
        popw    %dx
        popw    %si
        popw    %di
        popw    %bp
        popw    %ds
        popw    %es
        jmp     .Lchain

        .data
        .globl  hook_previous, hook_fault_armed, hook_fault_ah
        .globl  hook_fault_di, hook_device_attribute, hook_open_answer
        .globl  hook_reset_answer, hook_int24_at_exit, hook_int24_at_open
        .globl  hook_handles_at_exit, hook_break_at_open
        .globl  hook_program_segment, hook_prompt_key, hook_prompt_waits
        .globl  hook_prompt_function
        .globl  hook_write_armed, hook_write_ah, hook_write_di
        .globl  hook_write_attribute, hook_write_good, hook_write_faults
        .globl  hook_write_answer, hook_open_access
        .balign 2
hook_previous:
        .long   0
hook_int24_at_exit:
        .long   0
hook_int24_at_open:
        .long   0
hook_fault_di:
        .word   0
hook_taken_slot:
        .word   0
hook_program_segment:
        .word   0
hook_prompt_key:
        .word   0
hook_device_header:
        .long   -1                      // next driver
hook_device_attribute:
        .word   0
        .fill   12, 1, 0
hook_write_device_header:
        .long   -1                      // next driver
hook_write_attribute:
        .word   0
        .fill   12, 1, 0
hook_write_di:
        .word   0
hook_write_good:                        // bytes written before the fault
        .word   0
hook_write_faults:                      // critical errors raised on writes
        .word   0
hook_write_armed:
        .byte   0
hook_write_ah:
        .byte   0
hook_write_answer:
        .byte   0xff                    // FFh: the handler never returned
hook_fault_armed:
        .byte   0
hook_fault_ah:
        .byte   0
hook_open_answer:
        .byte   0xff                    // FFh: the handler never returned
hook_reset_answer:
        .byte   0xff                    // FFh: no reset came
hook_handles_at_exit:
        .byte   0xff                    // FFh: the program never ended
hook_break_at_open:
        .byte   0xff                    // FFh: no open came
hook_open_access:
        .byte   0xff                    // FFh: no open came
hook_prompt_waits:
        .byte   0
hook_prompt_function:
        .byte   0xff
        .byte   0

        .section .note.GNU-stack, "", @progbits
