// The INT 24h handler of the run.
//
// DOS calls it on the stack of the program's INT 21h call with, from the
// top: the return into DOS (IP, CS, FLAGS), the program's registers at the
// INT 21h (AX, BX, CX, DX, SI, DI, BP, DS, ES), and the return to the
// program (IP, CS, FLAGS). DS is DOS's own, so our data is reached via CS.
//
// It records AH, the low byte of DI, the device header's attribute word at
// BP:SI+4 and, under DOS 3.0 or later, the extended error (INT 21h 59h is
// allowed here; it changes BX, CX, DX, SI, DI, BP, DS and ES, so they are
// kept around it). Then it abandons the DOS call, in one of two ways:
//
// - DOS 3.1 or later, when AH bit 3 says DOS allows it: answer "fail"
//   (AL = ANSWER_FAIL). DOS cleans up and returns from the INT 21h with
//   carry set.
// - DOS 2.x and 3.0 have no "fail": drop DOS's return frame, restore the
//   program's registers from the stack and IRET straight to the program
//   with carry set and AX = 53h, as after "fail".
//   DOS stays in its critical-error state until a call above 0Ch, so one
//   INT 21h 19h (current drive) is made before returning, which leaves DOS
//   usable for the report's console output (function 06h).
//
// While the port resets the disks (INT 21h 0Dh after a write-protect error)
// a nested critical error is answered with "ignore" (AL = ANSWER_IGNORE)
// and recorded nowhere.

        // The handler's answers in AL, and the bit of AH at INT 24h that
        // tells whether DOS allows "fail".
        .equ    ANSWER_IGNORE, 0
        .equ    ANSWER_FAIL, 3
        .equ    AH_FAIL_ALLOWED, 0x08

        .code16
        .text
        .globl  critical_error_entry
critical_error_entry:
        cmpb    $0, %cs:critical_answer_ignore
        je      1f
        movb    $ANSWER_IGNORE, %al
        iret
1:
        movb    %ah, %cs:critical_ah
        movw    %di, %cs:critical_code_word
        pushw   %ds
        movw    %bp, %ds
        movw    4(%si), %ax
        popw    %ds
        movw    %ax, %cs:critical_attribute
        cmpb    $0, %cs:critical_has_extended
        je      2f
        pushw   %bx
        pushw   %cx
        pushw   %dx
        pushw   %si
        pushw   %di
        pushw   %bp
        pushw   %ds
        pushw   %es
        movb    $0x59, %ah
        xorw    %bx, %bx
        int     $0x21
        movw    %ax, %cs:critical_extended
        popw    %es
        popw    %ds
        popw    %bp
        popw    %di
        popw    %si
        popw    %dx
        popw    %cx
        popw    %bx
2:
        movb    $1, %cs:critical_raised
        cmpb    $0, %cs:critical_may_fail
        je      .Lunwind
        testb   $AH_FAIL_ALLOWED, %cs:critical_ah
        jz      .Lunwind
        movb    $ANSWER_FAIL, %al       // fail the DOS call
        iret

.Lunwind:
        addw    $6, %sp                 // the return into DOS
        popw    %ax
        popw    %bx
        popw    %cx
        popw    %dx
        popw    %si
        popw    %di
        popw    %bp
        popw    %ds
        popw    %es
        movb    $0x19, %ah
        int     $0x21
        // Return as a failed call, as "fail" does: carry set in the saved
        // FLAGS and AX = 53h (failed on INT 24h).
        movw    $0x53, %ax
        pushw   %bp
        movw    %sp, %bp
        orw     $1, 6(%bp)
        popw    %bp
        iret                            // to the instruction after INT 21h

        // All zero at the start: .bss, which the start-up code clears.
        .bss
        .globl  critical_raised, critical_ah, critical_code
        .globl  critical_attribute, critical_extended
        .globl  critical_answer_ignore, critical_may_fail
        .globl  critical_has_extended
critical_code_word:                     // DI as DOS gave it: the low byte
critical_code:                          // is the error code
        .word   0
critical_attribute:
        .word   0
critical_extended:
        .word   0
critical_raised:
        .byte   0
critical_ah:
        .byte   0
critical_answer_ignore:
        .byte   0
critical_may_fail:
        .byte   0
critical_has_extended:
        .byte   0
        .byte   0

        .section .note.GNU-stack, "", @progbits
