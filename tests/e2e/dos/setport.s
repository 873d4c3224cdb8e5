# SETPORT [57600]: COM1 at 115200 bps (57600 when asked), 8N1, no interrupts, DTR and RTS on.
.code16
.text
.globl _start
_start:
	mov	$1, %bl			# divisor 1: 115200 bps
	mov	$0x81, %si		# the command tail
skip:	lodsb
	cmp	$' ', %al
	je	skip
	cmp	$'5', %al
	jne	set
	mov	$2, %bl			# 57600 bps
set:	mov	$0x3fb, %dx
	mov	$0x80, %al		# divisor latch
	out	%al, %dx
	mov	$0x3f8, %dx
	mov	%bl, %al
	out	%al, %dx
	inc	%dx
	xor	%al, %al
	out	%al, %dx
	mov	$0x3fb, %dx
	mov	$0x03, %al		# 8 bits, no parity, 1 stop bit
	out	%al, %dx
	mov	$0x3f9, %dx
	xor	%al, %al		# no interrupts: the probes poll
	out	%al, %dx
	mov	$0x3fc, %dx
	mov	$0x0b, %al		# DTR, RTS, OUT2
	out	%al, %dx
	mov	$0x4c00, %ax
	int	$0x21
