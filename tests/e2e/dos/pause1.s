# PAUSE1: about a second (18 timer ticks), so the last bytes leave before the emulator ends.
.code16
.text
.globl _start
_start:
	mov	$0x40, %ax
	mov	%ax, %es
	mov	%es:0x6c, %bx
poll:	mov	%es:0x6c, %ax
	sub	%bx, %ax
	cmp	$18, %ax
	jb	poll
	mov	$0x4c00, %ax
	int	$0x21
