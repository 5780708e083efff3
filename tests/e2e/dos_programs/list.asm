; LIST.COM [MASK]: lists the directory entries that match MASK (*.* when the
; parameter line holds none) by FindFirst and FindNext, hidden, system and
; directory entries included, one line each on standard output:
;   NAME.EXT AA SSSSSSSS DDDD
; the name as DOS hands it out, then in hexadecimal the attribute byte, the
; size and the packed date. It ends with code 1 when nothing matches.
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
        mov bx, dx
        cmp byte [bx], 0
        jne .dta
        mov dx, all
.dta:   push dx
        mov ah, 1Ah             ; a DTA of its own
        mov dx, dta
        int 21h
        pop dx
        mov ah, 4Eh             ; find first
        mov cx, 16h
        int 21h
        jc .none
.entry: mov si, dta + 1Eh       ; the name
.name:  lodsb
        or al, al
        jz .named
        mov dl, al
        mov ah, 02h
        int 21h
        jmp .name
.named: call blank
        mov al, [dta + 15h]
        call hex2
        call blank
        mov ax, [dta + 1Ch]
        call hex4
        mov ax, [dta + 1Ah]
        call hex4
        call blank
        mov ax, [dta + 18h]
        call hex4
        mov ah, 09h
        mov dx, crlf
        int 21h
        mov ah, 4Fh             ; find next
        int 21h
        jnc .entry
        mov ax, 4C00h
        int 21h
.none:  mov ax, 4C01h
        int 21h

blank:  mov dl, ' '
        mov ah, 02h
        int 21h
        ret
hex4:   push ax
        mov al, ah
        call hex2
        pop ax
hex2:   push ax
        shr al, 4
        call hex1
        pop ax
hex1:   and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe .out
        add al, 7
.out:   mov dl, al
        mov ah, 02h
        int 21h
        ret

all     db '*.*', 0
crlf    db 13, 10, '$'
dta     times 43 db 0
