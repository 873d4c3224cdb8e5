#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace tw {
namespace {

// Compile-time conversion: each literal is checked against the code page when it compiles.
static_assert(cp437(" ■ Ring").view() == std::string_view(" \xFE Ring"));
static_assert(cp437("█▓▒░").view() == std::string_view("\xDB\xB2\xB1\xB0"));
static_assert(cp437("√ ··:·· ε £ ═}").view() ==
              std::string_view("\xFB \xFA\xFA:\xFA\xFA \xEE \x9C \xCD}"));
static_assert(cp437("\r\n\f").view() == std::string_view("\r\n\f"));

TEST(Cp437, EveryCodeIsOnePrintableCharacterAndNoneRepeats) {
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    const char32_t c = kCp437ToUnicode[code];
    // Printable: no C0 or C1 control, no DEL.
    EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << "code " << code;
    if (code != 0 && code != 0xFF) {
      EXPECT_TRUE(seen.insert(c).second) << "code " << code;
    }
  }
  EXPECT_EQ(GlyphUtf8(1), "☺");
  EXPECT_EQ(GlyphUtf8(0x1B), "←");  // ESC shows as its glyph, never as an escape
  EXPECT_EQ(GlyphUtf8(0xFE), "■");
}

TEST(Cp437, RunTimeConversionsRoundTripAndReplaceUnknowns) {
  std::string all;
  for (int code = 1; code < 255; ++code)
    if (code != 32) all += static_cast<char>(code);
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(all)), all);
  EXPECT_EQ(Utf8ToCp437("Ünïcode €"), "\x9An\x8B" "code ?");
  EXPECT_EQ(Utf8ToCp437("\xFF\xC3"), "??");  // malformed UTF-8
  EXPECT_EQ(Utf8ToCp437("\xE0\x80\x80\xED\xA0\x80"), "??");  // overlong, surrogate
}

}  // namespace
}  // namespace tw
