; WRITE.COM [NAME]: creates the file NAME (MADE.TXT, or the name given to
; nasm as NAME, when the command tail holds none), writes one line into it
; and says so on standard output. A name without a path lands in the
; current directory.
        org 100h

%ifndef NAME
%define NAME 'MADE.TXT'
%endif

        mov si, 81h
.skip:  lodsb                   ; blanks before the name
        cmp al, ' '
        je .skip
        dec si
        mov dx, si              ; DX: the name in the tail, if any
.scan:  lodsb                   ; the name ends at a blank or the CR
        cmp al, ' '
        je .cut
        cmp al, 13
        jne .scan
.cut:   mov byte [si-1], 0
        mov bx, dx
        cmp byte [bx], 0
        jne .create
        mov dx, defname         ; an empty tail: the default name
.create:
        mov ah, 3Ch             ; create the file
        xor cx, cx
        int 21h
        jc .fail
        mov bx, ax
        mov ah, 40h             ; write the line
        mov cx, text_len
        mov dx, text
        int 21h
        mov ah, 3Eh             ; close
        int 21h
        mov ah, 09h             ; say so
        mov dx, said
        int 21h
        mov ax, 4C00h
        int 21h
.fail:  mov ax, 4C01h
        int 21h

defname db NAME, 0
text    db 'written in DOS', 13, 10
text_len equ $ - text
said    db 'Hello from DOS', 13, 10, '$'
