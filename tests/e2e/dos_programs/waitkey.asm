; WAITKEY.COM: says that it waits, makes the file WAITING.TXT in the current
; directory (closed at once, so the host sees it while the program waits),
; then waits for a key that, without a display, never comes.
        org 100h
        mov ah, 09h
        mov dx, msg
        int 21h
        mov ah, 3Ch             ; create WAITING.TXT
        xor cx, cx
        mov dx, marker
        int 21h
        jc .wait
        mov bx, ax
        mov ah, 3Eh             ; and close it
        int 21h
.wait:  mov ah, 08h             ; read a key, no echo
        int 21h
        mov ax, 4C00h
        int 21h
msg     db 'Waiting for a key', 13, 10, '$'
marker  db 'WAITING.TXT', 0
