# ECHOCOM [/N]: sends back every byte from COM1 while DSR is on. A ^D from the caller is the
# BBS's goodbye: it writes "BYE", drops DTR and RTS (hangs up) and ends with errorlevel 3.
# DSR falling ends it with 1; 60 s with no byte at all, 2. With /N, for a port whose DSR
# means nothing (a transparent null modem), DSR is not looked at.
.code16
.text
.globl _start
_start:
	xor	%bp, %bp		# 1: DSR is not looked at
	mov	$0x81, %si
skip:	lodsb
	cmp	$' ', %al
	je	skip
	cmp	$'/', %al
	jne	start
	inc	%bp
start:	mov	$0x40, %ax
	mov	%ax, %es
	mov	%es:0x6c, %bx		# the last byte's tick
poll:	test	%bp, %bp
	jnz	data
	mov	$0x3fe, %dx
	in	%dx, %al
	test	$0x20, %al
	jz	dropped
data:	mov	$0x3fd, %dx
	in	%dx, %al
	test	$0x01, %al
	jz	idle
	mov	$0x3f8, %dx
	in	%dx, %al
	cmp	$0x04, %al
	je	goodbye
	call	send
	mov	%es:0x6c, %bx
	jmp	poll
idle:	mov	%es:0x6c, %ax
	sub	%bx, %ax
	cmp	$1092, %ax		# 60 s
	jb	poll
	mov	$0x4c02, %ax
	int	$0x21
dropped:
	mov	$0x4c01, %ax
	int	$0x21
goodbye:
	mov	$'B', %al
	call	send
	mov	$'Y', %al
	call	send
	mov	$'E', %al
	call	send
	mov	$0x3fd, %dx		# the last byte out of the shift register
drain:	in	%dx, %al
	test	$0x40, %al
	jz	drain
	mov	$0x3fc, %dx
	mov	$0x08, %al		# OUT2 only: DTR and RTS off
	out	%al, %dx
	mov	$0x4c03, %ax
	int	$0x21
# The byte in al, once the transmitter holding register is empty.
send:	mov	%al, %ah
	mov	$0x3fd, %dx
wait:	in	%dx, %al
	test	$0x20, %al
	jz	wait
	mov	$0x3f8, %dx
	mov	%ah, %al
	out	%al, %dx
	ret
