; PAUSE.COM: waits two seconds (the BIOS wait, in microseconds in CX:DX),
; long enough for its window to be seen, then creates PAUSED.TXT in the
; current directory and ends.
        org 100h
        mov ah, 86h
        mov cx, 2000000 >> 16
        mov dx, 2000000 & 0FFFFh
        int 15h
        mov ah, 3Ch
        xor cx, cx
        mov dx, fname
        int 21h
        jc .done
        mov bx, ax
        mov ah, 3Eh
        int 21h
.done:  mov ax, 4C00h
        int 21h
fname   db 'PAUSED.TXT', 0
