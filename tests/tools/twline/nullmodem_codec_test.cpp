// The emulator's null-modem byte protocol, byte for byte: FF doubled one way and undoubled
// the other, the control pairs that carry the call's state, and a stream cut anywhere.
#include "tools/twline/nullmodem_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw::twline {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST(NullModemEncoder, DoublesFFAndStatesTheCallAsAWholeLineState) {
  std::string out;
  NullModemEncoder::Data(Bytes({'a', 0xFF, 0x00, 0xFF, 0xFF, '+', '+', '+'}), out);
  EXPECT_EQ(out, Bytes({'a', 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, '+', '+', '+'}));
  EXPECT_EQ(NullModemEncoder::CallStart(), Bytes({0xFF, 0x03}));    // DSR and CTS on
  EXPECT_EQ(NullModemEncoder::CarrierLost(), Bytes({0xFF, 0x00}));  // both off
  // A break alone would also clear DSR and CTS: it is followed by the call's state again.
  EXPECT_EQ(NullModemEncoder::LineBreak(), Bytes({0xFF, 0x07, 0xFF, 0x03}));
}

struct DecodeCase {
  const char* name;
  std::string in;
  std::string data;
  bool dtrFell;
  bool breakStarted;
  std::size_t breakAt = 0;  // where in the data the break falls
};

// Each case is decoded whole, cut in two at every place, and a byte at a time: the data and
// the events must come out the same.
TEST(NullModemDecoder, TheSameWhereverTheStreamIsCut) {
  const DecodeCase cases[] = {
      {"plain data", "hello", "hello", false, false},
      {"a doubled FF is one data FF", Bytes({'a', 0xFF, 0xFF, 0x00, 'b'}), Bytes({'a', 0xFF, 0x00, 'b'}),
       false, false},
      {"DTR and RTS up, then data", Bytes({0xFF, 0x03, '+', '+', '+'}), "+++", false, false},
      {"RTS toggled around every byte is no hang-up",
       Bytes({0xFF, 0x03, 0xFF, 0x02, 'x', 0xFF, 0x03, 0xFF, 0x02, 'y', 0xFF, 0x03}), "xy", false,
       false},
      {"DTR falling is the hang-up", Bytes({0xFF, 0x03, 'B', 'Y', 'E', 0xFF, 0x01}), "BYE", true,
       false},
      {"DTR off from the start is no hang-up", Bytes({0xFF, 0x01, 'x', 0xFF, 0x00}), "x", false,
       false},
      {"a break from the DOS side", Bytes({0xFF, 0x03, 'a', 0xFF, 0x07, 0xFF, 0x03, 'b'}), "ab",
       false, true, 1},
      {"data FF 00 after the hang-up", Bytes({0xFF, 0x02, 0xFF, 0x00, 0xFF, 0xFF, 0x00}),
       Bytes({0xFF, 0x00}), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      NullModemDecoder decoder;
      std::string data;
      const NullModemEvents a = decoder.Decode(c.in.substr(0, cut), data);
      const NullModemEvents b = decoder.Decode(c.in.substr(cut), data);
      EXPECT_EQ(data, c.data);
      EXPECT_EQ(a.dtrFell || b.dtrFell, c.dtrFell);
      EXPECT_EQ(a.breakStarted || b.breakStarted, c.breakStarted);
      if (c.breakStarted) {
        EXPECT_EQ(a.breakStarted ? a.breakAt : b.breakAt, c.breakAt);
      }
    }
    NullModemDecoder decoder;
    std::string data;
    bool dtrFell = false, breakStarted = false;
    for (const char byte : c.in) {
      const NullModemEvents e = decoder.Decode(std::string(1, byte), data);
      dtrFell |= e.dtrFell;
      breakStarted |= e.breakStarted;
    }
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(dtrFell, c.dtrFell);
    EXPECT_EQ(breakStarted, c.breakStarted);
  }
}

// The line's breaks go to the emulator among the data where they fell, each as a break and
// then the call's state again.
TEST(NullModemEncoder, PutsEachBreakFromTheLineInItsPlace) {
  const std::string brk = Bytes({0xFF, 0x07, 0xFF, 0x03});
  const struct {
    const char* name;
    std::string data;
    std::vector<std::size_t> breaks;
    std::string wire;
  } cases[] = {
      {"no break", Bytes({'a', 0xFF}), {}, Bytes({'a', 0xFF, 0xFF})},
      {"between bytes", "ab", {1}, "a" + brk + "b"},
      {"first and last", "ab", {0, 2}, brk + "ab" + brk},
      {"two at once", Bytes({0xFF}), {1, 1}, Bytes({0xFF, 0xFF}) + brk + brk},
      {"alone", "", {0}, brk},
      {"before a data FF 07", Bytes({0xFF, 0x07}), {0}, brk + Bytes({0xFF, 0xFF, 0x07})},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    NullModemEncoder::Data(c.data, c.breaks, out);
    EXPECT_EQ(out, "x" + c.wire) << c.name;
  }
}

// What the encoder sends, the emulator's own decoding (the same rules) gives back whole.
TEST(NullModemCodec, EveryByteValueRoundTrips) {
  std::string all;
  for (int v = 0; v < 256; ++v) all += static_cast<char>(v);
  std::string wire, back;
  NullModemEncoder::Data(all + all, wire);
  NullModemDecoder decoder;
  const NullModemEvents events = decoder.Decode(wire, back);
  EXPECT_EQ(back, all + all);
  EXPECT_FALSE(events.dtrFell || events.breakStarted);
}

}  // namespace
}  // namespace tw::twline
