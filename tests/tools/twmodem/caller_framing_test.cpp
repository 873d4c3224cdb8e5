// A TCP caller's telnet framing fed wire bytes by hand, as a telnet client would send them:
// what the modem offers on connect, how it answers each answer and request, and what the
// DTE gets of the caller's Enter and binary data.
#include "tools/twmodem/caller_framing.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace tw::twmodem {
namespace {

constexpr int IAC = 255, WILL = 251, WONT = 252, DO = 253, DONT = 254, SB = 250, SE = 240;
constexpr int BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31, LINEMODE = 34;

std::string W(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

TEST(CallerFramingTest, OffersCharacterModeWithRemoteEcho) {
  CallerFraming framing(true);
  EXPECT_EQ(framing.Opening(), W({IAC, WILL, ECHO, IAC, WILL, SGA, IAC, DO, SGA}));
  EXPECT_EQ(framing.Opening(), "");  // offered once
}

// Each case: a fresh caller that got our offers sends in; we answer reply; the DTE gets data.
TEST(CallerFramingTest, AnswersTheCallersNegotiation) {
  struct Case {
    const char* what;
    std::string in;
    std::string reply;
    std::string data;
  } cases[] = {
      {"agreeing to our offers is not answered again",
       W({IAC, DO, ECHO, IAC, DO, SGA, IAC, WILL, SGA}), "", ""},
      {"refusing them is not answered either", W({IAC, DONT, ECHO, IAC, WONT, SGA}), "", ""},
      {"the caller's own offers of what we never asked for are refused",
       W({IAC, WILL, TTYPE, IAC, WILL, NAWS, IAC, WILL, LINEMODE}),
       W({IAC, DONT, TTYPE, IAC, DONT, NAWS, IAC, DONT, LINEMODE}), ""},
      {"the caller may not echo for us", W({IAC, WILL, ECHO}), W({IAC, DONT, ECHO}), ""},
      {"binary asked of us: agreed, and asked back",
       W({IAC, DO, BINARY}), W({IAC, WILL, BINARY, IAC, DO, BINARY}), ""},
      {"binary offered: agreed, and offered back",
       W({IAC, WILL, BINARY}), W({IAC, DO, BINARY, IAC, WILL, BINARY}), ""},
      {"binary both ways at once: each agreed once",
       W({IAC, DO, BINARY, IAC, WILL, BINARY}), W({IAC, WILL, BINARY, IAC, DO, BINARY}), ""},
      {"suppress-go-ahead switched off later is agreed",
       W({IAC, DO, SGA, IAC, DONT, SGA}), W({IAC, WONT, SGA}), ""},
      {"subnegotiations and commands are dropped from the data",
       W({'a', IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE, 'b', IAC, 241, 'c'}), "", "abc"},
      {"Enter as CR NUL and as CR LF is a CR", W({'x', '\r', 0, 'y', '\r', '\n', 'z'}), "",
       "x\ry\rz"},
      {"a lone CR stays, and so do NUL and LF elsewhere", W({'\r', 'q', 0, '\n'}), "",
       W({'\r', 'q', 0, '\n'})},
      {"IAC IAC is one 0xFF", W({'a', IAC, IAC, 'b'}), "", W({'a', 0xFF, 'b'})},
      {"once the caller sends binary, CR NUL is two bytes",
       W({IAC, WILL, BINARY, '\r', 0, '\r', '\n'}), W({IAC, DO, BINARY, IAC, WILL, BINARY}),
       W({'\r', 0, '\r', '\n'})},
  };
  for (const Case& c : cases) {
    CallerFraming framing(true);
    framing.Opening();
    std::string reply;
    EXPECT_EQ(framing.Receive(c.in, reply), c.data) << c.what;
    EXPECT_EQ(reply, c.reply) << c.what;
  }
}

TEST(CallerFramingTest, EnterSplitAcrossReadsIsStillOneCr) {
  CallerFraming framing(true);
  framing.Opening();
  std::string reply, data;
  for (const std::string& piece : {W({'a', '\r'}), W({0}), W({'\r'}), W({'\n', 'b'})}) {
    data += framing.Receive(piece, reply);
  }
  EXPECT_EQ(data, "a\r\rb");
}

// The caller's break key (IAC BRK) is found where it fell in the data, in any read; raw, the
// same bytes are data.
TEST(CallerFramingTest, ABreakIsFoundWhereItFell) {
  const int BRK = 243;
  const std::string wire = W({'a', IAC, BRK, IAC, IAC, '\r', 0, IAC, BRK, IAC, BRK});
  for (std::size_t cut = 0; cut <= wire.size(); ++cut) {
    CallerFraming framing(true);
    framing.Opening();
    std::string reply, data;
    std::vector<std::size_t> breaks;
    for (const std::string& piece : {wire.substr(0, cut), wire.substr(cut)}) {
      std::vector<std::size_t> found;  // places in this read's data
      const std::string got = framing.Receive(piece, reply, &found);
      for (const std::size_t at : found) breaks.push_back(data.size() + at);
      data += got;
    }
    EXPECT_EQ(data, W({'a', 0xff, '\r'})) << cut;
    EXPECT_EQ(breaks, (std::vector<std::size_t>{1, 3, 3})) << cut;
  }
  CallerFraming raw(false);
  std::string reply;
  std::vector<std::size_t> breaks;
  EXPECT_EQ(raw.Receive(W({IAC, BRK}), reply, &breaks), W({IAC, BRK}));
  EXPECT_TRUE(breaks.empty());
}

TEST(CallerFramingTest, RawPassesEverythingAndSaysNothing) {
  CallerFraming framing(false);
  EXPECT_EQ(framing.Opening(), "");
  std::string reply;
  const std::string wire = W({IAC, DO, ECHO, '\r', 0, IAC, IAC});
  EXPECT_EQ(framing.Receive(wire, reply), wire);
  EXPECT_EQ(reply, "");
  EXPECT_EQ(framing.Send(W({IAC, 'x'})), W({IAC, 'x'}));
}

// Toward the caller: IAC doubled always; a CR not followed by LF is CR NUL until we send
// binary (the caller's telnet would otherwise eat a data NUL after a CR).
TEST(CallerFramingTest, FramesDataForTheCaller) {
  CallerFraming nvt(true);
  nvt.Opening();
  EXPECT_EQ(nvt.Send(W({'a', IAC, 'b', IAC, IAC})), W({'a', IAC, IAC, 'b', IAC, IAC, IAC, IAC}));
  EXPECT_EQ(nvt.Send(W({'\r', '\n', '\r', 0, '\r', 'x', '\r'})),
            W({'\r', '\n', '\r', 0, 0, '\r', 0, 'x', '\r', 0}));

  CallerFraming binary(true);
  binary.Opening();
  std::string reply;
  binary.Receive(W({IAC, DO, BINARY}), reply);
  EXPECT_EQ(binary.Send(W({'\r', 0, '\r', IAC})), W({'\r', 0, '\r', IAC, IAC}));
}

}  // namespace
}  // namespace tw::twmodem
