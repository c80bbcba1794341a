; The floor of the DOS cycle benchmark: a hand-written .COM that does the
; observable job of MOLTVANE.COM on a match, as cheaply as it can be done,
; so that a run of MOLTVANE.COM can be given as a multiple of it. It is a
; measuring stick, not a second program: it knows only what the benchmark's
; caller file needs (items separated by commas and carriage returns, line
; feeds and NUL bytes dropped, leading blanks and tabs and trailing blanks
; removed; no quoted items), and any failure just ends it with code 0.
;
; It clears the screen through the BIOS, writes the banner, reads
; USERINFO.DAT whole (512 bytes a read, up to a read that gives nothing),
; takes item 12, compares it with the upper-cased command tail (leading
; blanks removed), writes the verdict and ends with 1 (match) or 255.
;
;   nasm -f bin -o FLOOR.COM floor.asm            texts one byte per DOS
;                                                 write to handle 1
;   nasm -f bin -DSCREEN -o FLOORSCR.COM floor.asm texts stored in display
;                                                 memory (colour text mode,
;                                                 page 0, 80 columns)
        cpu     386
        org     100h

ITEM_WANTED     equ     12
BLOCK           equ     512

start:
        ; The screen: blank rows 0 to 24 in attribute 07h, cursor home.
        mov     ax, 0600h
        mov     bh, 07h
        xor     cx, cx
        mov     dx, 184Fh
        int     10h

%ifdef SCREEN
        mov     ax, 0B800h
        mov     es, ax
        mov     si, banner
        xor     di, di
        mov     cx, banner_length
        call    store_text
        mov     si, attribution
        mov     di, 1 * 160
        mov     cx, attribution_length
        call    store_text
%else
        mov     ah, 02h
        xor     bx, bx
        xor     dx, dx
        int     10h
        mov     si, banner_lines
        mov     cx, banner_lines_length
        call    write_text
%endif

        ; USERINFO.DAT, read whole into the buffer.
        mov     ax, 3D00h
        mov     dx, file_name
        int     21h
        jc      failed
        mov     bx, ax
        mov     dx, buffer
.read:
        mov     ah, 3Fh
        mov     cx, BLOCK
        int     21h
        jc      failed
        add     dx, ax
        test    ax, ax
        jnz     .read
        mov     ah, 3Eh
        int     21h
        mov     bp, dx                  ; BP: the end of the bytes read
        mov     byte [bp], 1Ah          ; a Ctrl-Z ends them

        ; Items, one by one; those before the wanted one are only passed.
        mov     si, buffer
        xor     dl, dl                  ; DL: items begun
next_item:
        cmp     byte [si], 1Ah
        je      no_match                ; fewer items than wanted
        inc     dl
.blanks:
        lodsb
        cmp     al, ' '
        je      .blanks
        dec     si
        mov     di, si                  ; gathered in place: DI never
                                        ; overtakes SI
        push    di                      ; the item's start
.gather:
        lodsb
        cmp     al, ','
        ja      .keep                   ; letters, digits and the like
        je      .item_end
        cmp     al, 0Dh
        je      .carriage_return
        cmp     al, 0Ah
        je      .line_feeds
        cmp     al, 1Ah
        je      .file_end
        test    al, al
        jz      .gather
.keep:
        mov     [di], al
        inc     di
        jmp     .gather
.line_feeds:                            ; dropped, with a CR right after them
        cmp     byte [si], 0Ah
        jne     .after_line_feeds
        inc     si
        jmp     .line_feeds
.after_line_feeds:
        cmp     byte [si], 0Dh
        jne     .gather
        inc     si
        jmp     .gather
.file_end:
        dec     si
        jmp     .item_end
.carriage_return:
        cmp     byte [si], 0Ah
        jne     .item_end
        inc     si
.item_end:
        pop     bx
        cmp     dl, ITEM_WANTED
        jne     next_item

        ; Item 12 lies from BX to DI: leading blanks and tabs and trailing
        ; blanks off.
.leading:
        cmp     bx, di
        je      .compare
        cmp     byte [bx], ' '
        je      .skip_leading
        cmp     byte [bx], 09h
        jne     .trailing
.skip_leading:
        inc     bx
        jmp     .leading
.trailing:
        cmp     byte [di - 1], ' '
        jne     .compare
        dec     di
        jmp     .trailing

        ; The command tail from PSP offset 81h, blanks skipped, a to z
        ; raised, up to CR or NUL, against BX..DI.
.compare:
        mov     si, 81h
.tail_blanks:
        lodsb
        cmp     al, ' '
        je      .tail_blanks
.tail_byte:
        cmp     al, 0Dh
        je      .tail_end
        test    al, al
        jz      .tail_end
        cmp     al, 'a'
        jb      .raised
        cmp     al, 'z'
        ja      .raised
        sub     al, 20h
.raised:
        cmp     bx, di
        je      no_match
        cmp     al, [bx]
        jne     no_match
        inc     bx
        lodsb
        jmp     .tail_byte
.tail_end:
        cmp     bx, di
        jne     no_match

        mov     si, match
        mov     cx, match_length
        mov     di, 4 * 160
        call    verdict
        mov     ax, 4C01h
        int     21h

no_match:
        mov     si, no_match_text
        mov     cx, no_match_length
        mov     di, 4 * 160
        call    verdict
        mov     ax, 4CFFh
        int     21h

failed:
        mov     ax, 4C00h
        int     21h

%ifdef SCREEN
; CX bytes from SI stored as cells of attribute 07h at ES:DI.
store_text:
        mov     ah, 07h
.cell:
        lodsb
        stosw
        loop    .cell
        ret

; The verdict on row 5, then the cursor below it.
verdict:
        call    store_text
        mov     ah, 02h
        xor     bx, bx
        mov     dx, 0500h
        int     10h
        ret
%else
; CX bytes from SI, one DOS write each to handle 1.
write_text:
        mov     bx, 1
.byte:
        push    cx
        mov     dx, si
        mov     cx, 1
        mov     ah, 40h
        int     21h
        inc     si
        pop     cx
        loop    .byte
        ret

; The verdict and its line end.
verdict:
        call    write_text
        mov     si, line_end
        mov     cx, 2
        jmp     write_text
%endif

file_name       db      "USERINFO.DAT", 0
banner          db      "Moltvane for Wildcat 3.xx Version 1.2"
banner_length   equ     $ - banner
attribution     db      "Author and maker: Moltvane developers"
attribution_length equ  $ - attribution
match           db      "Security Levels Match"
match_length    equ     $ - match
no_match_text   db      "Security Levels Do Not Match"
no_match_length equ     $ - no_match_text
line_end        db      13, 10
banner_lines    db      "Moltvane for Wildcat 3.xx Version 1.2", 13, 10
                db      "Author and maker: Moltvane developers", 13, 10
                db      13, 10, 13, 10
banner_lines_length equ $ - banner_lines

buffer:                                 ; the file, and a byte after it
