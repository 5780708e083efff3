; REWRITE.COM NAME: opens the existing file NAME for reading and writing,
; writes one line over its start and cuts it there (a write of no bytes
; sets the end), as an editor saving a shorter text does. It ends with
; code 1 when NAME does not open for writing, 2 when a write fails.
        org 100h
        mov si, 81h
.skip:  lodsb
        cmp al, ' '
        je .skip
        dec si
        mov dx, si
.scan:  lodsb
        cmp al, ' '
        je .cut
        cmp al, 13
        jne .scan
.cut:   mov byte [si-1], 0
        mov ax, 3D02h           ; open for reading and writing
        int 21h
        jc .nope
        mov bx, ax
        mov ah, 40h             ; the new start
        mov cx, text_len
        mov dx, text
        int 21h
        jc .bad
        mov ah, 40h             ; no bytes: the file ends here
        xor cx, cx
        int 21h
        jc .bad
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
.nope:  mov ax, 4C01h
        int 21h
.bad:   mov ax, 4C02h
        int 21h

text    db 'rewritten in DOS', 13, 10
text_len equ $ - text
