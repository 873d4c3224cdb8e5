#include "platform/key_decoder.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

std::string Decode(const std::string& in, bool timeout = true) {
  KeyDecoder d;
  d.Feed(in);
  if (timeout) d.Timeout();
  std::string out;
  while (d.HasKey()) out += static_cast<char>(d.TakeKey());
  return out;
}

std::string Ext(std::uint8_t scan) { return std::string(1, '\0') + static_cast<char>(scan); }

TEST(KeyDecoder, Table) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"a", "a"},
      {"\r", "\r"},
      {"\n", "\r"},
      {"\x7f", "\b"},
      {"\x1bx", Ext(0x2D)},  // Alt-X as ESC prefix
      {"\x1bX", Ext(0x2D)},
      {"\xf8", Ext(0x2D)},   // Alt-X as meta bit
      {"\x1bi", Ext(0x17)},
      {"\x1bm", Ext(0x32)},
      {"\x1b" "b", Ext(0x30)},
      {"\x1b" "f", Ext(0x21)},
      {"\x1b" "7", Ext(0x7E)},
      {"\x1b" "0", Ext(0x81)},
      {"\x1bOP", Ext(0x3B)},
      {"\x1b[11~", Ext(0x3B)},
      {"\x1b[[A", Ext(0x3B)},
      {"\x1b[15~", Ext(0x3F)},
      {"\x1b[21~", Ext(0x44)},
      {"\x1b[A", Ext(0x48)},
      {"\x1bOB", Ext(0x50)},
      {"\x1b[1;3D", Ext(0x4B)},
      {"\x1b[C", Ext(0x4D)},
      {"\x1b[3~", Ext(0x53)},
      {"\x1b[<0;10;5M", ""},  // a mouse report is swallowed, not typed
      {"\x1b[99~", ""},
      {"\x1b", "\x1b"},       // a lone Esc after the timeout
      {"\x1b\x1b", "\x1b\x1b"},
      {"é", "\x82"},
      {"€", "?"},
      {"\xe0\x80\x80", "?"},  // an overlong NUL is no key, and never half of one
      {"\xc0\x80x", "??x"},
      {"ab\x1b[Bc", "ab" + Ext(0x50) + "c"},
      // Every key comes out whole: no 0 without a scan code after it.
      {std::string("\0a", 2), Ext(0x03) + "a"},  // NUL is Ctrl-2
      {"\x1b[[", ""},                             // an unfinished console F-key
      {"\x1b[[a", ""},
      {"\x1b[" + std::string(40, '5') + "~x", "x"},  // a number of any length is no key
      {"\x1b[" + std::string(40, '0') + "15~", Ext(0x3F)},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(KeyDecoder, SequenceSplitAcrossReadsWaitsForTheRest) {
  KeyDecoder d;
  d.Feed("\x1b[");
  EXPECT_FALSE(d.HasKey());
  EXPECT_TRUE(d.Pending());
  d.Feed("A");
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.TakeKey(), 0);
  EXPECT_EQ(d.TakeKey(), 0x48);
  d.Feed("\xc3");
  EXPECT_FALSE(d.HasKey());
  d.Feed("\xa9");
  EXPECT_EQ(d.TakeKey(), 0x82);
}

}  // namespace
}  // namespace tw
