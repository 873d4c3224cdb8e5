# WAITDSR: waits for the carrier (DSR on); errorlevel 0, or 2 after 20 seconds without.
.code16
.text
.globl _start
_start:
	mov	$0x40, %ax
	mov	%ax, %es
	mov	%es:0x6c, %bx
poll:	mov	$0x3fe, %dx
	in	%dx, %al
	test	$0x20, %al
	jnz	on
	mov	%es:0x6c, %ax
	sub	%bx, %ax
	cmp	$364, %ax		# 20 s of 18.2 ticks
	jb	poll
	mov	$0x4c02, %ax
	int	$0x21
on:	mov	$0x4c00, %ax
	int	$0x21
