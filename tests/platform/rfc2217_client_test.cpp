// The Com Port Control codec on its own: the exact bytes it answers with, the option states
// that keep two ends from looping, the modem state, and input that is split or malformed.
#include "platform/rfc2217_client.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tw {
namespace {

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;

// A client that has sent its opening, as every line's client has.
Rfc2217Client Opened() {
  Rfc2217Client c;
  c.Opening();
  return c;
}

TEST(Rfc2217Codec, OpensWithBinaryBothWaysAndComPort) {
  Rfc2217Client c;
  EXPECT_EQ(c.Opening(), B({IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 44}));
  EXPECT_FALSE(c.ComPortEnabled());
}

TEST(Rfc2217Codec, ComPortAgreedAsksForModemStateAndRaisesDtrAndRts) {
  Rfc2217Client c = Opened();
  EXPECT_EQ(c.RaiseDtrRts(), "");  // nothing before the far end agrees
  const auto r = c.Take(B({IAC, DO, 0, IAC, WILL, 0, IAC, DO, 44}));
  EXPECT_TRUE(c.ComPortEnabled());
  EXPECT_EQ(r.reply, B({IAC, SB, 44, 11, 0x99, IAC, SE, IAC, SB, 44, 5, 8, IAC, SE,  //
                        IAC, SB, 44, 5, 11, IAC, SE}));
  EXPECT_EQ(c.Take(B({IAC, DO, 44})).reply, "");  // said again: no news, no answer
}

// Breaks are the far end's to tell only when asked: the mask goes out when asked for once
// COM-PORT-OPTION is on, and with every agreement after that.
TEST(Rfc2217Codec, BreakReportsAreAskedForWhenWanted) {
  const std::string mask = B({IAC, SB, 44, 10, 0x10, IAC, SE});
  Rfc2217Client before = Opened();
  EXPECT_EQ(before.ReportBreaks(), "");  // not on yet
  const std::string agreed = before.Take(B({IAC, DO, 44})).reply;
  EXPECT_EQ(agreed.substr(agreed.size() - mask.size()), mask);
  before.Take(B({IAC, DONT, 44}));
  const std::string again = before.Take(B({IAC, DO, 44})).reply;
  EXPECT_EQ(again.substr(again.size() - mask.size()), mask);

  Rfc2217Client after = Opened();
  EXPECT_EQ(after.Take(B({IAC, DO, 44})).reply.find(mask), std::string::npos);
  EXPECT_EQ(after.ReportBreaks(), mask);
}

// NOTIFY-LINESTATE (106) with the break-detect bit marks a break where it fell in the data;
// the register bits and errors without it are no break.
TEST(Rfc2217Codec, ALineStateBreakIsFoundBetweenTheBytes) {
  auto lineState = [](int value) { return B({IAC, SB, 44, 106, value, IAC, SE}); };
  struct Case {
    const char* name;
    std::string in;
    std::string data;
    std::vector<std::size_t> breaks;
  } cases[] = {
      {"between bytes", "a" + lineState(0x10) + "b", "ab", {1}},
      {"with other bits", lineState(0x7f) + "x", "x", {0}},
      {"two at the end", "xy" + lineState(0x10) + lineState(0x10), "xy", {2, 2}},
      {"after a data FF", B({'a', IAC, IAC}) + lineState(0x10), B({'a', 0xFF}), {2}},
      {"registers empty and errors", "a" + lineState(0x60) + lineState(0x0e) + "b", "ab", {}},
      {"no value", "a" + B({IAC, SB, 44, 106, IAC, SE}), "a", {}},
  };
  for (const Case& c : cases) {
    Rfc2217Client client = Opened();
    client.Take(B({IAC, DO, 44}));
    const auto r = client.Take(c.in);
    EXPECT_EQ(r.data, c.data) << c.name;
    EXPECT_EQ(r.breaks, c.breaks) << c.name;
  }
}

// SET-CONTROL goes out only when a line's value changes; the far end keeps the last one.
TEST(Rfc2217Codec, ControlLinesAreSentOnlyWhenTheyChange) {
  const std::string dtrOn = B({IAC, SB, 44, 5, 8, IAC, SE}), dtrOff = B({IAC, SB, 44, 5, 9, IAC, SE}),
                    rtsOn = B({IAC, SB, 44, 5, 11, IAC, SE});
  Rfc2217Client c = Opened();
  c.Take(B({IAC, DO, 44}));  // agreed: DTR and RTS went up with the answer
  struct Step {
    const char* what;
    std::string (Rfc2217Client::*call)();
    std::string sent;
  };
  for (const Step& s : {Step{"raise again", &Rfc2217Client::RaiseDtrRts, ""},
                        Step{"and again", &Rfc2217Client::RaiseDtrRts, ""},
                        Step{"drop", &Rfc2217Client::DropDtr, dtrOff},  // how the BBS hangs up
                        Step{"drop again", &Rfc2217Client::DropDtr, ""},
                        Step{"raise after a drop", &Rfc2217Client::RaiseDtrRts, dtrOn},
                        Step{"raise once more", &Rfc2217Client::RaiseDtrRts, ""}})
    EXPECT_EQ((c.*s.call)(), s.sent) << s.what;
  // COM-PORT-OPTION off and on again: the far end may have forgotten, so both go out anew.
  c.Take(B({IAC, DONT, 44}));
  EXPECT_EQ(c.RaiseDtrRts(), "");  // nothing while it is off
  EXPECT_EQ(c.Take(B({IAC, DO, 44})).reply, B({IAC, WILL, 44, IAC, SB, 44, 11, 0x99, IAC, SE}) +
                                                dtrOn + rtsOn);
  EXPECT_EQ(c.RaiseDtrRts(), "");
}

struct Negotiation {
  std::string in, reply;
};

class Rfc2217Answers : public ::testing::TestWithParam<Negotiation> {};

TEST_P(Rfc2217Answers, AnswerOnlyWhatChangesAState) {
  Rfc2217Client c = Opened();
  c.Take(B({IAC, DO, 0, IAC, WILL, 0}));  // binary on both ways
  EXPECT_EQ(c.Take(GetParam().in).reply, GetParam().reply);
}

INSTANTIATE_TEST_SUITE_P(
    Options, Rfc2217Answers,
    ::testing::Values(Negotiation{B({IAC, DO, 1}), B({IAC, WONT, 1})},        // echo: refused
                      Negotiation{B({IAC, WILL, 1}), B({IAC, DONT, 1})},
                      Negotiation{B({IAC, DO, 24}), B({IAC, WONT, 24})},      // terminal type
                      Negotiation{B({IAC, WILL, 44}), B({IAC, DONT, 44})},    // we are no server
                      Negotiation{B({IAC, DONT, 3}), ""},                     // off already
                      Negotiation{B({IAC, WONT, 3}), ""},
                      Negotiation{B({IAC, DO, 0}), ""},                       // on already
                      Negotiation{B({IAC, DONT, 0}), B({IAC, WONT, 0})},      // on, now off
                      Negotiation{B({IAC, WONT, 0}), B({IAC, DONT, 0})},
                      Negotiation{B({IAC, DONT, 0, IAC, DONT, 0}), B({IAC, WONT, 0})}));

// Right after the opening, with our three offers outstanding: the far end's answers to them
// are not answered again, and everything else we do not speak is refused once.
TEST(Rfc2217Codec, AnswersWhileTheOpeningIsOutstanding) {
  const std::string agreed = B({IAC, SB, 44, 11, 0x99, IAC, SE, IAC, SB, 44, 5, 8, IAC, SE,  //
                                IAC, SB, 44, 5, 11, IAC, SE});
  const struct {
    const char* what;
    std::string in, reply;
    bool comPort, refused;
  } cases[] = {
      {"com port agreed", B({IAC, DO, 44}), agreed, true, false},
      {"com port agreed twice", B({IAC, DO, 44, IAC, DO, 44}), agreed, true, false},
      {"com port refused", B({IAC, DONT, 44}), "", false, true},
      {"com port refused, then asked for", B({IAC, DONT, 44, IAC, DO, 44}),
       B({IAC, WILL, 44}) + agreed, true, false},
      {"com port on, then off", B({IAC, DO, 44, IAC, DONT, 44}), agreed + B({IAC, WONT, 44}),
       false, true},
      {"the far end would be the server", B({IAC, WILL, 44}), B({IAC, DONT, 44}), false, false},
      {"binary agreed both ways", B({IAC, DO, 0, IAC, WILL, 0}), "", false, false},
      {"binary refused both ways", B({IAC, DONT, 0, IAC, WONT, 0}), "", false, false},
      {"binary refused, then offered", B({IAC, WONT, 0, IAC, WILL, 0}), B({IAC, DO, 0}), false,
       false},
      {"suppress go-ahead", B({IAC, DO, 3, IAC, WILL, 3}), B({IAC, WONT, 3, IAC, DONT, 3}), false,
       false},
      {"echo", B({IAC, WILL, 1, IAC, DO, 1}), B({IAC, DONT, 1, IAC, WONT, 1}), false, false},
      {"an option nobody knows", B({IAC, DO, 200, IAC, WILL, 200}),
       B({IAC, WONT, 200, IAC, DONT, 200}), false, false},
      {"switched off what is off", B({IAC, DONT, 200, IAC, WONT, 3}), "", false, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Rfc2217Client c = Opened();
    EXPECT_EQ(c.Take(k.in).reply, k.reply);
    EXPECT_EQ(c.ComPortEnabled(), k.comPort);
    EXPECT_EQ(c.ComPortRefused(), k.refused);
  }
}

// A far end that asks again whatever we refuse, and switches off whatever we agree to: each
// of its requests earns at most one answer, and a repeat of the same one earns none.
TEST(Rfc2217Codec, AStubbornFarEndCannotStartALoop) {
  Rfc2217Client c = Opened();
  c.Take(B({IAC, DO, 0, IAC, WILL, 0, IAC, DO, 44}));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(c.Take(B({IAC, DO, 1})).reply, B({IAC, WONT, 1}));  // refused every time
    EXPECT_EQ(c.Take(B({IAC, WONT, 1})).reply, "");               // the refusal's echo
    EXPECT_EQ(c.Take(B({IAC, DONT, 0})).reply, B({IAC, WONT, 0}));
    EXPECT_EQ(c.Take(B({IAC, DONT, 0})).reply, "");
    EXPECT_EQ(c.Take(B({IAC, DO, 0})).reply, B({IAC, WILL, 0}));
    EXPECT_EQ(c.Take(B({IAC, DO, 0})).reply, "");
  }
}

TEST(Rfc2217Codec, ARefusedComPortIsSeen) {
  Rfc2217Client c = Opened();
  c.Take(B({IAC, DONT, 44}));
  EXPECT_TRUE(c.ComPortRefused());
  EXPECT_FALSE(c.ComPortEnabled());
}

TEST(Rfc2217Codec, ModemStateGivesDcdAndCts) {
  Rfc2217Client c = Opened();
  EXPECT_FALSE(c.Lines().dcd);
  EXPECT_TRUE(c.Lines().cts);  // until told
  struct Case {
    int state;
    bool dcd, cts;
  };
  for (const Case k : {Case{0x80, true, false}, Case{0x10, false, true}, Case{0x00, false, false},
                       Case{0x99, true, true}, Case{0x6f, false, false}}) {
    c.Take(B({IAC, SB, 44, 107, k.state, IAC, SE}));
    EXPECT_EQ(c.Lines().dcd, k.dcd) << k.state;
    EXPECT_EQ(c.Lines().cts, k.cts) << k.state;
  }
  c.Take(B({IAC, SB, 44, 107, IAC, IAC, IAC, SE}));  // 0xFF, doubled inside the subnegotiation
  EXPECT_TRUE(c.Lines().dcd && c.Lines().cts);
  c.Take(B({IAC, SB, 44, 107, IAC, SE}));  // no value: nothing to go on, nothing changes
  EXPECT_TRUE(c.Lines().dcd);
  c.Take(B({IAC, SB, 43, 107, 0, IAC, SE}));  // another option's subnegotiation
  EXPECT_TRUE(c.Lines().dcd);
}

TEST(Rfc2217Codec, ModemStateIsKnownOnceNotified) {
  Rfc2217Client c = Opened();
  c.Take(B({IAC, DO, 0, IAC, WILL, 0, IAC, DO, 44}));
  EXPECT_FALSE(c.ModemStateKnown());
  c.Take(B({IAC, SB, 44, 107, IAC, SE}));  // no value
  EXPECT_FALSE(c.ModemStateKnown());
  c.Take(B({IAC, SB, 44, 107, 0x10, IAC, SE}));
  EXPECT_TRUE(c.ModemStateKnown());
}

// The rate and format as the four commands, and the far end's answers to them as heard.
TEST(Rfc2217Codec, SettingsCommandsAndTheirAnswers) {
  using P = LineSettings::Parity;
  EXPECT_EQ(Rfc2217Client::SettingsCommands({57600, P::Even, 7, 2}),
            B({IAC, SB, 44, 1, 0, 0, 0xE1, 0x00, IAC, SE, IAC, SB, 44, 2, 7, IAC, SE,  //
               IAC, SB, 44, 3, 3, IAC, SE, IAC, SB, 44, 4, 2, IAC, SE}));
  const struct {
    P parity;
    int wire;
  } parities[] = {{P::None, 1}, {P::Odd, 2}, {P::Even, 3}, {P::Mark, 4}, {P::Space, 5}};
  for (const auto& p : parities)
    EXPECT_EQ(Rfc2217Client::Expected({2400, p.parity, 8, 1}).parity, p.wire);

  Rfc2217Client c = Opened();
  c.Take(B({IAC, SB, 44, 101, 0, 0, 0x25, 0x80, IAC, SE, IAC, SB, 44, 102, 8, IAC, SE,  //
            IAC, SB, 44, 103, 1, IAC, SE, IAC, SB, 44, 104, 1, IAC, SE}));
  EXPECT_EQ(c.SettingsHeard(), Rfc2217Client::Expected({9600, P::None, 8, 1}));
  c.Take(B({IAC, SB, 44, 101, 0, 0, IAC, SE}));  // cut short: not an answer
  EXPECT_EQ(c.SettingsHeard().baud, 9600u);
  c.ForgetSettingsHeard();
  EXPECT_EQ(c.SettingsHeard(), Rfc2217Client::SettingsAnswer{});
}

TEST(Rfc2217Codec, FlowControlSuspendAndResume) {
  Rfc2217Client c = Opened();
  c.Take(B({IAC, SB, 44, 108, IAC, SE}));
  EXPECT_TRUE(c.Suspended());
  c.Take(B({IAC, SB, 44, 109, IAC, SE}));
  EXPECT_FALSE(c.Suspended());
}

TEST(Rfc2217Codec, AnEmptySignatureAsksForOurs) {
  Rfc2217Client c = Opened();
  EXPECT_EQ(c.Take(B({IAC, SB, 44, 100, IAC, SE})).reply,
            B({IAC, SB, 44, 0}) + "Tarnwick" + B({IAC, SE}));
  EXPECT_EQ(c.Take(B({IAC, SB, 44, 100, 'x', IAC, SE})).reply, "");  // theirs: noted, no answer
}

TEST(Rfc2217Codec, IacIsDoubledOutAndUndoubledIn) {
  EXPECT_EQ(Rfc2217Client::EncodeData(0xFF), B({IAC, IAC}));
  EXPECT_EQ(Rfc2217Client::EncodeData('A'), "A");
  EXPECT_EQ(Rfc2217Client::Command(5, 0xFF), B({IAC, SB, 44, 5, IAC, IAC, IAC, SE}));
  Rfc2217Client c = Opened();
  EXPECT_EQ(c.Take(B({'R', IAC, IAC, 'G', IAC, 241, IAC, 249, 0x13})).data, B({'R', IAC, 'G', 0x13}));
}

TEST(Rfc2217Codec, AnySplitParsesAsTheWhole) {
  const std::string stream = B({'a', IAC, IAC, IAC, DO, 44, 'b', IAC, SB, 44, 107, 0x90, IAC, SE,
                                'c', IAC, DO, 1, IAC, SB, 44, 107, IAC, IAC, IAC, SE, 'd'});
  Rfc2217Client whole = Opened();
  const auto all = whole.Take(stream);
  EXPECT_EQ(all.data, B({'a', IAC, 'b', 'c', 'd'}));
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    Rfc2217Client c = Opened();
    auto a = c.Take(stream.substr(0, cut));
    auto b = c.Take(stream.substr(cut));
    EXPECT_EQ(a.data + b.data, all.data) << cut;
    EXPECT_EQ(a.reply + b.reply, all.reply) << cut;
    EXPECT_EQ(c.Lines().dcd, whole.Lines().dcd);
  }
}

TEST(Rfc2217Codec, AnOverlongSubnegotiationIsCutAndAnUnterminatedOneDropped) {
  Rfc2217Client c = Opened();
  std::string longSb = B({IAC, SB, 44, 107});
  longSb += std::string(10000, '\x80');
  longSb += B({IAC, SE});
  EXPECT_EQ(c.Take(longSb + "ok").data, "ok");
  EXPECT_TRUE(c.Lines().dcd);  // what was kept of it still reads
  // A negotiation inside an unterminated subnegotiation is still heard; the rest is not.
  const auto r = c.Take(B({IAC, SB, 44, 107, 0x00, IAC, DO, 1, 'z'}));
  EXPECT_EQ(r.reply, B({IAC, WONT, 1}));
  EXPECT_EQ(r.data, "z");
  EXPECT_TRUE(c.Lines().dcd);
}

TEST(Rfc2217Codec, RandomBytesNeverBreakIt) {
  std::mt19937 rng(2217);
  // Biased towards the bytes that mean something, so the parser's states are all reached.
  const std::uint8_t interesting[] = {IAC, IAC, IAC, DO, DONT, WILL, WONT, SB, SE, 44, 0, 107, 0x90};
  for (int run = 0; run < 200; ++run) {
    Rfc2217Client c = Opened();
    std::string input;
    for (int i = 0; i < 2000; ++i)
      input += static_cast<char>(rng() % 3 ? interesting[rng() % sizeof interesting] : rng() % 256);
    std::size_t at = 0;
    while (at < input.size()) {
      const std::size_t n = std::min<std::size_t>(rng() % 17, input.size() - at);
      const auto r = c.Take(input.substr(at, n));
      EXPECT_LE(r.data.size(), n);
      at += n;
    }
    // Whatever state that left, NUL IAC SE brings the parser back to data, and data passes.
    c.Take(B({0, IAC, SE}));
    EXPECT_EQ(c.Take("ok").data, "ok");
  }
}

// A server whose line another client has says so in one text line before any telnet, and
// the opener must hear it as that, not as data to wait past.
TEST(Rfc2217Codec, ABusyNoticeBeforeAnyTelnetIsTheHolder) {
  const struct {
    const char* name;
    std::vector<std::string> pieces;
    std::string notice;
  } cases[] = {
      {"whole", {"BUSY: the line is held by 4711 (twline)\r\n"}, "the line is held by 4711 (twline)"},
      {"split anywhere", {"BU", "SY: the line is held by 9 (x)\r", "\n"}, "the line is held by 9 (x)"},
      {"no line end yet", {"BUSY: the line is held by 9 (x)"}, ""},
      {"after a telnet command", {B({IAC, DO, 44}), "BUSY: held\r\n"}, ""},
      {"other data first", {"hello\r\nBUSY: held\r\n"}, ""},
      {"not the word", {"BUSYBODY: held\r\n"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rfc2217Client client = Opened();
    std::string data;
    for (const std::string& piece : c.pieces) data += client.Take(piece).data;
    EXPECT_EQ(client.BusyNotice(), c.notice);
    EXPECT_NE(data.find("BUSY"), std::string::npos);  // still data to whoever reads it
  }
}

}  // namespace
}  // namespace tw
