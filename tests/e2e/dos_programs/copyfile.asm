; COPYFILE.COM NAME: copies the file NAME, as typed on the parameter line,
; to COPIED.TXT in the current directory and says so. (COPY.COM would be
; the emulator shell's own command.)
; It ends with code 1 when NAME does not open, 2 when COPIED.TXT cannot be
; made, 3 when a read or write fails.
        org 100h
        mov si, 81h
.skip:  lodsb                   ; blanks before the name
        cmp al, ' '
        je .skip
        dec si
        mov dx, si              ; DX: the name in the tail
.scan:  lodsb                   ; the name ends at a blank or the CR
        cmp al, ' '
        je .cut
        cmp al, 13
        jne .scan
.cut:   mov byte [si-1], 0
        mov ax, 3D00h           ; open the name for reading
        int 21h
        mov bl, 1
        jc .fail
        mov [source], ax
        mov ah, 3Ch             ; create COPIED.TXT
        xor cx, cx
        mov dx, target_name
        int 21h
        mov bl, 2
        jc .fail
        mov [target], ax
.copy:  mov ah, 3Fh             ; a block from the source
        mov bx, [source]
        mov cx, buffer_size
        mov dx, buffer
        int 21h
        mov bl, 3
        jc .fail
        or ax, ax
        jz .done
        mov cx, ax
        mov ah, 40h             ; into the target
        mov bx, [target]
        mov dx, buffer
        int 21h
        mov bl, 3
        jc .fail
        cmp ax, cx
        jne .fail
        jmp .copy
.done:  mov ah, 3Eh
        mov bx, [target]
        int 21h
        mov ah, 3Eh
        mov bx, [source]
        int 21h
        mov ah, 09h
        mov dx, said
        int 21h
        mov ax, 4C00h
        int 21h
.fail:  mov al, bl
        mov ah, 4Ch
        int 21h

target_name db 'COPIED.TXT', 0
said    db 'Copied', 13, 10, '$'
source  dw 0
target  dw 0
buffer_size equ 16384
buffer:
