// The shared telnet framing decoder: what it hands over, in order, whether the bytes come in
// one read or one byte at a time.
#include "platform/telnet.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tw::telnet {
namespace {

constexpr char IAC = char(kIac), SB = char(kSb), SE = char(kSe), WILL = char(kWill);
constexpr char NOP = char(241);

// Writes each event as text; data pieces that follow each other are joined, as a split read
// may hand one run over in several pieces.
class Recorder : public StreamEvents {
 public:
  std::string log;
  void OnData(std::string_view bytes) override {
    if (!inData_) log += "data:";
    inData_ = true;
    for (char c : bytes) Hex(c);
  }
  void OnRequest(std::uint8_t verb, std::uint8_t option) override {
    End();
    log += "req:" + std::to_string(verb) + "," + std::to_string(option) + " ";
  }
  void OnSubnegotiation(std::uint8_t option, std::string_view body) override {
    End();
    log += "sub:" + std::to_string(option) + ":";
    for (char c : body) Hex(c);
    log += " ";
  }
  std::string Done() {
    End();
    return log;
  }

 private:
  void Hex(char c) {
    char h[3];
    std::snprintf(h, sizeof h, "%02x", unsigned(std::uint8_t(c)));
    log += h;
  }
  void End() {
    if (inData_) log += " ";
    inData_ = false;
  }
  bool inData_ = false;
};

struct Case {
  const char* name;
  std::string wire;
  StreamDecoder::BrokenSub broken;
  std::string expected;
};

constexpr auto kEnds = StreamDecoder::BrokenSub::kEnds;
constexpr auto kDropped = StreamDecoder::BrokenSub::kDropped;

TEST(TelnetStreamDecoder, SplitsDataFromCommandsInAnySplit) {
  const Case cases[] = {
      {"data, IAC IAC undoubled, other commands dropped", {'a', IAC, IAC, 'b', IAC, NOP, 'c'},
       kEnds, "data:61ff6263 "},
      {"a request between data", {'a', IAC, WILL, 44, 'b'}, kEnds, "data:61 req:251,44 data:62 "},
      {"a subnegotiation, IAC IAC in it undoubled", {IAC, SB, 44, 107, IAC, IAC, IAC, SE}, kEnds,
       "sub:44:6bff "},
      {"a subnegotiation longer than kept is cut", {IAC, SB, 44, 1, 2, 3, 4, IAC, SE, 'z'},
       kEnds, "sub:44:010203 data:7a "},
      {"an empty subnegotiation is not handed over", {IAC, SB, IAC, SE, 'z'}, kEnds, "data:7a "},
      {"cut by a request, it ends there", {IAC, SB, 44, 5, IAC, WILL, 1}, kEnds,
       "sub:44:05 data:01 "},
      {"cut by a request, it is dropped", {IAC, SB, 44, 5, IAC, WILL, 1}, kDropped,
       "req:251,1 "},
      {"cut by another command, it ends there", {IAC, SB, 44, 5, IAC, NOP, 'z'}, kEnds,
       "sub:44:05 data:7a "},
      {"cut by another command, it is dropped", {IAC, SB, 44, 5, IAC, NOP, 'z'}, kDropped,
       "data:7a "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Four bytes kept: the option and three of its body.
    StreamDecoder whole(4, c.broken);
    Recorder all;
    whole.Feed(c.wire, all);
    EXPECT_EQ(all.Done(), c.expected);

    StreamDecoder split(4, c.broken);
    Recorder bytes;
    for (char b : c.wire) split.Feed(std::string_view(&b, 1), bytes);
    EXPECT_EQ(bytes.Done(), c.expected);
  }
}

// Counts the data pieces handed over, besides writing them down.
class PieceCounter : public Recorder {
 public:
  int pieces = 0;
  void OnData(std::string_view bytes) override {
    ++pieces;
    Recorder::OnData(bytes);
  }
};

// Long runs of data with an IAC at the first byte, the last, between them and none: read
// whole, each run comes in one piece (an IAC IAC is a piece of its own); read in two pieces
// split at every place, the same data and commands come.
TEST(TelnetStreamDecoder, RunsBetweenIacsComeWholeWhereverTheReadsSplit) {
  const std::string run(300, 'x');
  const std::string hex = [] {
    std::string h;
    for (int i = 0; i < 300; ++i) h += "78";
    return h;
  }();
  const std::string req{IAC, WILL, 44};
  const struct {
    const char* name;
    std::string wire;
    std::string expected;
    int pieces;  // read whole
  } cases[] = {
      {"data alone", run, "data:" + hex + " ", 1},
      {"an IAC IAC first", std::string{IAC, IAC} + run, "data:ff" + hex + " ", 2},
      {"an IAC IAC last", run + std::string{IAC, IAC}, "data:" + hex + "ff ", 2},
      {"requests around and between", req + run + req + run + req,
       "req:251,44 data:" + hex + " req:251,44 data:" + hex + " req:251,44 ", 2},
      {"a request not finished at the end", run + std::string{IAC, WILL}, "data:" + hex + " ", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StreamDecoder whole(4, kEnds);
    PieceCounter all;
    whole.Feed(c.wire, all);
    EXPECT_EQ(all.pieces, c.pieces);
    EXPECT_EQ(all.Done(), c.expected);
    for (std::size_t cut = 0; cut <= c.wire.size(); ++cut) {
      StreamDecoder split(4, kEnds);
      Recorder two;
      split.Feed(std::string_view(c.wire).substr(0, cut), two);
      split.Feed(std::string_view(c.wire).substr(cut), two);
      ASSERT_EQ(two.Done(), c.expected) << "cut at " << cut;
    }
  }
}

TEST(TelnetStreamDecoder, EscapesIacOnTheWayOut) {
  EXPECT_EQ(Escape(std::string{'a', IAC, 'b'}), (std::string{'a', IAC, IAC, 'b'}));
  EXPECT_EQ(Subnegotiation(44, std::string{107, IAC}),
            (std::string{IAC, SB, 44, 107, IAC, IAC, IAC, SE}));
}

}  // namespace
}  // namespace tw::telnet
