// Code page 437: the character set of every text inside the system and in its files.
//
// The table maps each of the 256 codes to a printable Unicode character (code 0 and the
// controls 1..31 and 127 get the glyphs the PC video hardware shows for them, so ☺ for 1),
// which is what lets the presenter put any byte on a terminal without it ever acting as a
// control sequence. Source code writes the system's texts in UTF-8 through cp437("..."),
// converted at compile time; a character outside the code page fails the build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

inline constexpr std::array<char32_t, 256> kCp437ToUnicode = {
    U' ',    U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►',    U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    U' ',    U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0',    U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@',    U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P',    U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`',    U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p',    U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    U'Ç',    U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É',    U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á',    U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░',    U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└',    U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨',    U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α',    U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡',    U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

namespace cp437_detail {

// Decodes one UTF-8 sequence at s[i]; advances i. Returns U+FFFD for a malformed sequence.
constexpr char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  char32_t c = b0 & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) return 0xFFFD;
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (b & 0x3F);
    ++i;
  }
  // An overlong form (a NUL as E0 80 80), a surrogate or a value beyond Unicode is no
  // character at all.
  constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (c < kLeast[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0xFFFD;
  return c;
}

// The code for a Unicode character, or -1. Codes 0..31 and 127 are controls inside the
// system (CR, LF, FF in texts), so plain ASCII maps to itself first.
constexpr int Encode(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  for (int code = 0x80; code < 256; ++code)
    if (kCp437ToUnicode[code] == c) return code;
  for (int code = 1; code < 32; ++code)
    if (kCp437ToUnicode[code] == c) return code;
  if (c == U'⌂') return 0x7F;
  return -1;
}

}  // namespace cp437_detail

// A CP437 text made at compile time; converts to std::string_view and std::string.
template <std::size_t N>
struct Cp437Text {
  char data[N] = {};
  std::size_t size = 0;
  constexpr operator std::string_view() const { return {data, size}; }
  operator std::string() const { return std::string(data, size); }
  constexpr std::string_view view() const { return {data, size}; }
};

template <std::size_t N>
consteval Cp437Text<N> cp437(const char (&utf8)[N]) {
  Cp437Text<N> out;
  std::string_view s(utf8, N - 1);
  std::size_t i = 0;
  while (i < s.size()) {
    const char32_t c = cp437_detail::DecodeUtf8(s, i);
    const int code = cp437_detail::Encode(c);
    if (code < 0) throw "character outside code page 437";  // fails the constant evaluation
    out.data[out.size++] = static_cast<char>(code);
  }
  return out;
}

// Run-time conversions, for what the operator types and for the terminal.
std::string Utf8ToCp437(std::string_view utf8);   // a character CP437 lacks becomes '?'
std::string Cp437ToUtf8(std::string_view bytes);  // every byte to its printable glyph
std::string GlyphUtf8(std::uint8_t code);         // one code's glyph as UTF-8
std::string UnicodeToUtf8(char32_t c);
// The first character of a UTF-8 text that CP437 lacks (U+FFFD for bytes that are no
// UTF-8), or none: what Utf8ToCp437 would turn into '?'.
std::optional<char32_t> FirstOutsideCp437(std::string_view utf8);

}  // namespace tw
