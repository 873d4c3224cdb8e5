#!/bin/bash
# Every CP437 code reaches the terminal as its printable glyph: code 1 as ☺, ESC as ←, and
# no byte moves the cursor, clears or recolours anything.
GLYPHS=$1
. "$(dirname "$0")/lib.sh"
d=$(new_dir glyphs)
start "$d" 80 25 "$GLYPHS"
wait_for "END" 5 || fail "nothing shown: $(screen)"
expected=(
  " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
  ' !"#$%&'"'"'()*+,-./0123456789:;<=>?'
  "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
  '`abcdefghijklmnopqrstuvwxyz{|}~⌂'
  "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
  "áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
  "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
  "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■"
)
mapfile -t rows < <(screen)
for i in "${!expected[@]}"; do
  row=${rows[$((i + 1))]}
  # the last code (non-breaking space) is shown as a blank, and trailing blanks are trimmed
  [ "${row%% }" = "${expected[$i]}" ] || [ "$row" = "${expected[$i]}" ] &&
    pass "row $((i + 2)) shows its 32 glyphs" || fail "row $((i + 2)): '$row'"
done
[ "${rows[10]}" = "END" ] && pass "nothing moved the cursor" || fail "row 11: '${rows[10]}'"
[ -z "${rows[0]// /}" ] && pass "row 1 untouched" || fail "row 1: '${rows[0]}'"
key Enter
wait_exit "$d" > /dev/null
[ "$E2E_FAILS" -eq 0 ] || { echo "$E2E_FAILS failed"; exit 1; }
