// Run-time side of the code page: UTF-8 to CP437 for typed text, CP437 to glyphs for display.
#include "platform/cp437.h"

namespace tw {

namespace {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+263A becomes E2 98 BA.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    // DecodeUtf8 moves i on by at least one byte, so the loop ends even on malformed input. That
    // input decodes to U+FFFD, which has no code: C3 followed by 'A' gives "?A".
    const int code = cp437_detail::Encode(cp437_detail::DecodeUtf8(utf8, i));
    out += static_cast<char>(code < 0 ? '?' : code);
  }
  return out;
}

std::optional<char32_t> FirstOutsideCp437(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char32_t c = cp437_detail::DecodeUtf8(utf8, i);
    // The same decode and test as in Utf8ToCp437, so both agree on what is lacking.
    if (cp437_detail::Encode(c) < 0) return c;
  }
  return std::nullopt;
}

std::string UnicodeToUtf8(char32_t c) {
  std::string out;
  AppendUtf8(out, c);
  return out;
}

std::string GlyphUtf8(std::uint8_t code) {
  std::string out;
  AppendUtf8(out, kCp437ToUnicode[code]);
  return out;
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  // The unsigned byte keeps the index within 0..255. Line ends become glyphs too: 13 gives ♪ and
  // 10 gives ◙.
  for (unsigned char b : bytes) AppendUtf8(out, kCp437ToUnicode[b]);
  return out;
}

}  // namespace tw
