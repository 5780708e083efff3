; READSCAN.COM: reads BIG.BIN to its end in blocks of 32 KiB, then goes
; through every entry of MANY\*.* by FindFirst and FindNext, and says how
; many it found. The work of the benchmark of a run: reads and a search.
; It ends with code 1 when BIG.BIN does not open, 2 when a read fails.
        org 100h
        mov ax, 3D00h
        mov dx, big
        int 21h
        jc .nope
        mov bx, ax
.read:  mov ah, 3Fh
        mov cx, 8000h
        mov dx, buffer
        int 21h
        jc .bad
        or ax, ax
        jnz .read
        mov ah, 3Eh
        int 21h
        mov ah, 1Ah
        mov dx, dta
        int 21h
        xor bp, bp              ; entries found
        mov ah, 4Eh
        mov cx, 16h
        mov dx, many
        int 21h
        jc .said
.next:  inc bp
        mov ah, 4Fh
        int 21h
        jnc .next
.said:  mov ax, bp              ; the count in decimal
        mov bx, 10
        xor cx, cx
.digit: xor dx, dx
        div bx
        push dx
        inc cx
        or ax, ax
        jnz .digit
.put:   pop dx
        add dl, '0'
        mov ah, 02h
        int 21h
        loop .put
        mov ah, 09h
        mov dx, found
        int 21h
        mov ax, 4C00h
        int 21h
.nope:  mov ax, 4C01h
        int 21h
.bad:   mov ax, 4C02h
        int 21h

big     db 'BIG.BIN', 0
many    db 'MANY\*.*', 0
found   db ' entries', 13, 10, '$'
dta     times 43 db 0
buffer:
