; TAIL.EXE: an MZ program that writes its command tail, as DOS hands it over
; in the program segment prefix (length at 80h, text from 81h), to TAIL.TXT
; in the current directory.
        bits 16

        section header start=0
        db 'MZ'
        dw code_bytes % 512                 ; bytes in the last page
        dw (code_bytes + 32 + 511) / 512    ; pages, header included
        dw 0                                ; relocations
        dw 2                                ; header paragraphs (32 bytes)
        dw 1000h                            ; paragraphs wanted beyond the image
        dw 0FFFFh
        dw 0, 0FFFEh                        ; SS:SP, relative to the image
        dw 0                                ; checksum
        dw 0, 0                             ; CS:IP
        dw 1Ch                              ; relocation table (empty)
        dw 0                                ; overlay
        times 32 - ($ - $$) db 0

        section code follows=header vstart=0
start:  mov bp, es                          ; the PSP's segment
        push cs
        pop ds
        mov ah, 3Ch                         ; create TAIL.TXT
        xor cx, cx
        mov dx, fname
        int 21h
        jc .fail
        mov bx, ax
        mov ds, bp                          ; write the tail from the PSP
        xor ch, ch
        mov cl, [80h]
        mov dx, 81h
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
.fail:  mov ax, 4C01h
        int 21h

fname   db 'TAIL.TXT', 0
code_bytes equ $ - start
