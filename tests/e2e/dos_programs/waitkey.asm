; WAITKEY.COM: says that it waits, then waits for a key that, without a
; display, never comes.
        org 100h
        mov ah, 09h
        mov dx, msg
        int 21h
        mov ah, 08h             ; read a key, no echo
        int 21h
        mov ax, 4C00h
        int 21h
msg     db 'Waiting for a key', 13, 10, '$'
