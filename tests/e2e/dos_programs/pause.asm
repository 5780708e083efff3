; PAUSE.COM: waits about two seconds by the BIOS clock (18.2 ticks a
; second), long enough for its window to be seen, then creates PAUSED.TXT in
; the current directory and ends. Its name is also that of a command of the
; emulator's shell, which must not be run in its place.
        org 100h
        xor ah, ah              ; ticks since midnight in CX:DX
        int 1Ah
        mov bx, dx
.wait:  xor ah, ah
        int 1Ah
        mov ax, dx
        sub ax, bx
        cmp ax, 36
        jb .wait
        mov ah, 3Ch             ; create PAUSED.TXT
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
