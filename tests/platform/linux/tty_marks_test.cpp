// Taking a tty's input marks out again: breaks found where they fell, every data byte (FF and
// NUL too) as the line carried it, and marks cut anywhere between reads.
#include "platform/linux/tty_marks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw::linux_platform {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

struct MarkCase {
  const char* name;
  std::string marked;  // what the driver gives
  std::string data;    // what the line carried
  std::vector<std::size_t> breaks;
};

// Each case is decoded whole, cut in two at every place, and a byte at a time.
TEST(TtyMarks, DataAndBreaksComeOutTheSameWhereverTheReadsEnd) {
  const MarkCase cases[] = {
      {"plain data", "hello", "hello", {}},
      {"a data FF is doubled", Bytes({'a', 0xFF, 0xFF, 'b'}), Bytes({'a', 0xFF, 'b'}), {}},
      {"a data NUL is itself", Bytes({0x00, 'a', 0x00}), Bytes({0x00, 'a', 0x00}), {}},
      {"FF then NUL as data", Bytes({0xFF, 0xFF, 0x00, 0x00}), Bytes({0xFF, 0x00, 0x00}), {}},
      {"a break between bytes", Bytes({'a', 0xFF, 0x00, 0x00, 'b'}), "ab", {1}},
      {"a break first and last", Bytes({0xFF, 0x00, 0x00, 'x', 0xFF, 0x00, 0x00}), "x", {0, 1}},
      {"two breaks in a row", Bytes({0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00}), "", {0, 0}},
      {"a break after a data FF", Bytes({0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF}),
       Bytes({0xFF, 0xFF}), {1}},
      {"a garbled byte reads as NUL", Bytes({'a', 0xFF, 0x00, 'q', 'b'}), Bytes({'a', 0x00, 'b'}),
       {}},
      {"a garbled FF reads as NUL", Bytes({0xFF, 0x00, 0xFF, 'b'}), Bytes({0x00, 'b'}), {}},
      {"an FF before another byte is kept", Bytes({0xFF, 'z'}), Bytes({0xFF, 'z'}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decode = [&](const std::vector<std::size_t>& cuts) {
      TtyMarkDecoder decoder;
      std::string data;
      std::vector<std::size_t> breaks;
      std::size_t from = 0;
      for (std::size_t cut : cuts) {
        decoder.Decode(reinterpret_cast<const std::uint8_t*>(c.marked.data()) + from, cut - from,
                       data, breaks);
        from = cut;
      }
      EXPECT_EQ(data, c.data);
      EXPECT_EQ(breaks, c.breaks);
    };
    decode({c.marked.size()});
    for (std::size_t cut = 0; cut <= c.marked.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      decode({cut, c.marked.size()});
    }
    std::vector<std::size_t> everyByte;
    for (std::size_t i = 1; i <= c.marked.size(); ++i) everyByte.push_back(i);
    decode(everyByte);
  }
}

}  // namespace
}  // namespace tw::linux_platform
