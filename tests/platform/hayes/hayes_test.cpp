// The Hayes interpreter driven by hand: command lines and what the DTE sees, the call
// states with the clock moved by the test, and DTR.
#include "platform/hayes/hayes.h"

#include <gtest/gtest.h>

namespace tw::hayes {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* kOk = "\r\nOK\r\n";
constexpr const char* kError = "\r\nERROR\r\n";
constexpr const char* kRing = "\r\nRING\r\n";
constexpr const char* kNoCarrier = "\r\nNO CARRIER\r\n";

class HayesTest : public ::testing::Test {
 protected:
  std::string Type(std::string_view bytes) {
    modem_.FromDte(bytes, now_);
    return modem_.TakeOutput().toDte;
  }
  ModemOutput At(Time t) {
    now_ = t;
    modem_.Tick(now_);
    return modem_.TakeOutput();
  }
  void Ringing(CallType type = CallType::Data, std::string rate = "2400",
               std::string greeting = {}) {
    ASSERT_TRUE(modem_.Offer({type, std::move(rate), std::move(greeting)}, now_));
    ASSERT_EQ(modem_.TakeOutput().toDte, kRing);
  }
  void Connect() {
    Type("ATE0\r");
    Ringing();
    ASSERT_EQ(Type("ATA\r"), "\r\nCONNECT 2400\r\n");
  }

  HayesModem modem_{10};
  Time t0_{};
  Time now_{};
};

struct LineCase {
  const char* setup;  // typed first, its output ignored
  const char* line;
  const char* dte;    // everything the DTE gets back for line
};

TEST_F(HayesTest, CommandLinesAndTheirResults) {
  const LineCase cases[] = {
      {"", "AT\r", "AT\r\r\nOK\r\n"},                     // echo, then the framed result
      {"", "ATE0\r", "ATE0\r\r\nOK\r\n"},                 // the line that turns echo off is echoed
      {"ATE0\r", "ATQ0V1X4M0\r", kOk},                    // the switch's init string
      {"ATE0\r", "at&c1&d2m2h0\r", kOk},                  // lower case, & commands
      {"ATE0\r", "AT E0 V1\r", kOk},                      // spaces between commands
      {"ATE0\r", "ATV0\r", "0\r"},                        // numeric from this line on
      {"ATE0V0\r", "ATY\r", "4\r"},
      {"ATE0\r", "ATX5\r", kError},                       // argument past the table's limit
      {"ATE0\r", "AT&D4\r", kError},
      {"ATE0\r", "ATV0YV1\r", "4\r"},                     // V0 took effect, the error stops the line
      {"ATE0\r", "ATQ1\r", ""},                           // quiet
      {"ATE0Q1\r", "ATQ0\r", kOk},
      {"ATE0\r", "hello\r", ""},                          // no AT, no command
      {"ATE0\r", "xyATE0\r", kOk},                        // junk before AT
      {"ATE0\r", "ATX9\b1\r", kOk},                       // backspace
      {"ATE0\r", "ATS0=2S0?\r", "\r\n002\r\n\r\nOK\r\n"},
      {"ATE0V0\r", "ATS7?\r", "010\r\n0\r"},              // S7 from the constructor
      {"ATE0\r", "ATS38=1\r", kError},                    // no such register
      {"ATE0\r", "ATS0=256\r", kError},
      {"ATE0V0\r", "ATS3?\rA/", "013\r\n0\r013\r\n0\r"},  // A/ repeats without CR
      {"ATE0V0\r", "ATZ\r", kOk},                         // Z restores before the result
      {"ATE0V0&W\r", "ATV1Z\r", "0\r"},                   // ... the stored profile
      {"ATE0V0&W\r", "AT&F\r", kOk},                      // &F the factory one
      {"ATE0\r", "ATA\r", ""},                            // answering: no result yet
      {"ATE0\r", "ATDT5551212\r", "\r\nNO DIALTONE\r\n"}, // this line never dials out
      {"ATE0\r", "ATI\r", "\r\ntwmodem\r\n\r\nOK\r\n"},
      {"ATE0\r", "AT+VCID=1;#CID?\r", "\r\n1\r\n\r\nOK\r\n"},  // caller ID, both forms
      {"ATE0\r", "AT+VCID=2\r", kError},
      {"ATE0\r", "AT+FCLASS=0\r", kError},                // extended commands not modelled
  };
  for (const LineCase& c : cases) {
    modem_ = HayesModem{10};
    Type(c.setup);
    EXPECT_EQ(Type(c.line), c.dte) << "after '" << c.setup << "' typing '" << c.line << "'";
  }
}

TEST_F(HayesTest, DataCallRingsEverySixSecondsUntilAnswered) {
  Type("ATE0\r");
  Ringing(CallType::Data, "2400", "Welcome\r\n");
  EXPECT_EQ(modem_.NextDeadline(), t0_ + seconds(6));
  EXPECT_EQ(At(t0_ + milliseconds(5999)).toDte, "");
  EXPECT_EQ(At(t0_ + seconds(6)).toDte, kRing);
  EXPECT_EQ(At(t0_ + seconds(12)).toDte, kRing);
  EXPECT_EQ(modem_.Register(1), 3);
  EXPECT_FALSE(modem_.Dcd());

  EXPECT_EQ(Type("ATA\r"), "\r\nCONNECT 2400\r\nWelcome\r\n");
  EXPECT_TRUE(modem_.Dcd());
  EXPECT_EQ(modem_.State(), LineState::Online);

  // Data mode: bytes pass both ways, AT is no command now.
  modem_.FromDte("ATH0\r\xff", now_);
  EXPECT_EQ(modem_.TakeOutput().toCaller, "ATH0\r\xff");
  modem_.FromCaller("hi\xff", now_);
  EXPECT_EQ(modem_.TakeOutput().toDte, "hi\xff");
  EXPECT_EQ(At(now_ + seconds(60)).toDte, "");  // no RING once connected

  modem_.CallerGone(now_);
  ModemOutput out = modem_.TakeOutput();
  EXPECT_EQ(out.toDte, kNoCarrier);
  EXPECT_FALSE(out.dropCaller);  // the caller left by itself
  EXPECT_FALSE(modem_.Dcd());
  EXPECT_EQ(Type("AT\r"), kOk);  // command mode again
}

TEST_F(HayesTest, CallerIdFollowsTheFirstRingOnlyWhenAskedFor) {
  const struct {
    const char* setup;
    const char* firstRing;
  } cases[] = {
      {"ATE0+VCID=1\r", "\r\nRING\r\n\r\nDATE = 1222\r\nTIME = 0650\r\nNMBR = 203.0.113.5:51234\r\n"},
      {"ATE0#CID=1\r", "\r\nRING\r\n\r\nDATE = 1222\r\nTIME = 0650\r\nNMBR = 203.0.113.5:51234\r\n"},
      {"ATE0\r", kRing},                 // off by default
      {"ATE0+VCID=1Z\r", kRing},         // ATZ turns it off again
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup);
    modem_ = HayesModem{10};
    now_ = t0_;
    Type(c.setup);
    ASSERT_TRUE(modem_.Offer({CallType::Data, "2400", {}}, now_, {"203.0.113.5:51234", "1222", "0650", {}}));
    EXPECT_EQ(modem_.TakeOutput().toDte, c.firstRing);
    EXPECT_EQ(At(t0_ + seconds(6)).toDte, kRing);  // the report comes once a call
  }
}

TEST_F(HayesTest, CarrierChangeIsPlacedAmongTheText) {
  Ringing();
  modem_.FromDte("ATA\r", now_);
  ModemOutput out = modem_.TakeOutput();
  EXPECT_EQ(out.toDte, "ATA\r\r\nCONNECT 2400\r\n");
  EXPECT_EQ(out.carrierAt, 4u);  // after the echo, before CONNECT
  modem_.CallerGone(now_);
  out = modem_.TakeOutput();
  EXPECT_EQ(out.carrierAt, 0u);  // before NO CARRIER
  modem_.FromDte("AT\r", now_);
  EXPECT_EQ(modem_.TakeOutput().carrierAt, std::string::npos);
}

TEST_F(HayesTest, ConnectResultFollowsXAndV) {
  struct Case {
    const char* setup;
    const char* rate;
    const char* connect;
  } cases[] = {
      {"ATE0\r", "2400/ARQ", "\r\nCONNECT 2400/ARQ\r\n"},
      {"ATE0X0\r", "2400", "\r\nCONNECT\r\n"},
      {"ATE0V0\r", "2400", "10\r"},
      {"ATE0V0\r", "9600/ARQ", "12\r"},
      {"ATE0V0\r", "FAST", "1\r"},
      {"ATE0V0X0\r", "14400", "1\r"},
      {"ATE0Q1\r", "2400", ""},
  };
  for (const Case& c : cases) {
    modem_ = HayesModem{10};
    Type(c.setup);
    ASSERT_TRUE(modem_.Offer({CallType::Data, c.rate, {}}, now_));
    modem_.TakeOutput();
    EXPECT_EQ(Type("ATA\r"), c.connect) << c.setup << " " << c.rate;
    EXPECT_TRUE(modem_.Dcd());
  }
}

TEST_F(HayesTest, VoiceCallAnsweredGivesNoCarrierAfterS7) {
  Type("ATE0S7=3\r");
  Ringing(CallType::Voice);
  EXPECT_EQ(Type("ATA\r"), "");
  EXPECT_FALSE(modem_.Dcd());
  EXPECT_EQ(modem_.State(), LineState::Answering);
  EXPECT_EQ(At(t0_ + milliseconds(2999)).toDte, "");
  ModemOutput out = At(t0_ + seconds(3));
  EXPECT_EQ(out.toDte, kNoCarrier);
  EXPECT_TRUE(out.dropCaller);  // the voice call is over
  EXPECT_FALSE(modem_.HasCall());
  EXPECT_EQ(modem_.State(), LineState::OnHook);
}

TEST_F(HayesTest, AnswerWithoutCallWaitsForCarrierOrAKey) {
  Type("ATE0S7=2\r");
  EXPECT_EQ(Type("ATA\r"), "");
  ModemOutput out = At(t0_ + seconds(2));
  EXPECT_EQ(out.toDte, kNoCarrier);
  EXPECT_FALSE(out.dropCaller);

  EXPECT_EQ(Type("ATA\r"), "");
  EXPECT_EQ(Type("x"), kNoCarrier);  // a key aborts the wait at once
  EXPECT_EQ(modem_.State(), LineState::OnHook);
  EXPECT_EQ(modem_.NextDeadline(), std::nullopt);
}

TEST_F(HayesTest, OffHookCallersGetBusy) {
  Type("ATE0\r");
  EXPECT_EQ(Type("ATH1\r"), kOk);
  EXPECT_FALSE(modem_.Offer({}, now_));
  EXPECT_EQ(modem_.TakeOutput().toDte, "");  // no RING
  EXPECT_EQ(Type("ATH0\r"), kOk);
  EXPECT_TRUE(modem_.Offer({}, now_));

  // Going off hook while it rings turns that caller away too.
  modem_.TakeOutput();
  modem_.FromDte("ATH1\r", now_);
  ModemOutput out = modem_.TakeOutput();
  EXPECT_EQ(out.toDte, kOk);
  EXPECT_TRUE(out.dropCaller);
  EXPECT_EQ(modem_.NextDeadline(), std::nullopt);
}

TEST_F(HayesTest, CallerLeavingBeforeAnswerJustStopsTheRinging) {
  Type("ATE0\r");
  Ringing();
  modem_.CallerGone(now_);
  EXPECT_EQ(modem_.TakeOutput().toDte, "");
  EXPECT_EQ(At(t0_ + seconds(30)).toDte, "");
  EXPECT_EQ(modem_.Register(1), 0);
  Ringing();  // the next caller rings normally
}

TEST_F(HayesTest, AutoAnswerAfterS0Rings) {
  Type("ATE0S0=2\r");
  Ringing();
  EXPECT_EQ(At(t0_ + seconds(6)).toDte, std::string(kRing) + "\r\nCONNECT 2400\r\n");
  EXPECT_TRUE(modem_.Dcd());
}

TEST_F(HayesTest, DtrDropActsAsAmpersandDSays) {
  struct Case {
    const char* mode;
    const char* dte;
    bool dropped;
    LineState after;
  } cases[] = {
      {"AT&D0\r", "", false, LineState::Online},
      {"AT&D1\r", kOk, false, LineState::OnlineCommand},
      {"AT&D2\r", kNoCarrier, true, LineState::OnHook},
      {"AT&D3\r", kNoCarrier, true, LineState::OnHook},
  };
  for (const Case& c : cases) {
    modem_ = HayesModem{10};
    modem_.SetDtr(true, now_);
    Type(c.mode);
    Connect();
    modem_.SetDtr(false, now_);
    ModemOutput out = modem_.TakeOutput();
    EXPECT_EQ(out.toDte, c.dte) << c.mode;
    EXPECT_EQ(out.dropCaller, c.dropped) << c.mode;
    EXPECT_EQ(modem_.State(), c.after) << c.mode;
    EXPECT_EQ(modem_.Dcd(), !c.dropped) << c.mode;
  }
  // &D3 also reset the profile: echo is back on.
  EXPECT_EQ(Type("AT\r"), "AT\r\r\nOK\r\n");
}

TEST_F(HayesTest, DtrRaisedAgainDoesNotHangUp) {
  modem_.SetDtr(true, now_);
  Connect();
  modem_.SetDtr(true, now_);  // the next program sets DTR again on its connection
  EXPECT_EQ(modem_.TakeOutput().toDte, "");
  EXPECT_TRUE(modem_.Dcd());
}

TEST_F(HayesTest, EscapeNeedsGuardTimeOnBothSides) {
  Connect();
  // Pluses inside the data stream are data.
  now_ = t0_ + seconds(5);
  Type("a+++");
  EXPECT_EQ(At(now_ + seconds(2)).toDte, "");
  EXPECT_EQ(modem_.State(), LineState::Online);

  // A second of quiet, +++, a second of quiet: command mode, call still up.
  now_ += seconds(2);
  modem_.FromDte("+++", now_);
  EXPECT_EQ(modem_.TakeOutput().toCaller, "+++");
  EXPECT_EQ(At(now_ + milliseconds(999)).toDte, "");
  EXPECT_EQ(At(now_ + milliseconds(1)).toDte, kOk);
  EXPECT_EQ(modem_.State(), LineState::OnlineCommand);
  EXPECT_TRUE(modem_.Dcd());

  EXPECT_EQ(Type("ATO\r"), "\r\nCONNECT 2400\r\n");
  now_ += seconds(2);
  Type("+++");
  At(now_ + seconds(1));
  modem_.FromDte("ATH0\r", now_);
  ModemOutput out = modem_.TakeOutput();
  EXPECT_EQ(out.toDte, kOk);
  EXPECT_TRUE(out.dropCaller);
  EXPECT_FALSE(modem_.Dcd());
}

// The DTE's bytes come in blocks, as one read of the serial client gave them: the bytes of a
// block arrive together, so a block that holds data before or after the three pluses has
// no quiet on that side and is no escape, while pluses a block each still are.
TEST(HayesEscape, IsJudgedOnTheBlocksAsTheyCome) {
  struct Block {
    milliseconds after;  // since the block before (the first: since the call came up)
    const char* bytes;
  };
  const struct {
    const char* name;
    std::vector<Block> blocks;
    bool escape;
  } cases[] = {
      {"the three alone in a block", {{seconds(2), "+++"}}, true},
      {"data after them in the block", {{seconds(2), "+++x"}}, false},
      {"data before them in the block", {{seconds(2), "x+++"}}, false},
      {"a plus a block, close together",
       {{seconds(2), "+"}, {milliseconds(100), "+"}, {milliseconds(100), "+"}}, true},
      {"a block of data within the guard time after them",
       {{seconds(2), "+++"}, {milliseconds(500), "x"}}, false},
      {"a block within the guard time before them", {{seconds(2), "x"}, {milliseconds(500), "+++"}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HayesModem modem(10);
    Time now{};
    modem.FromDte("ATE0\r", now);
    ASSERT_TRUE(modem.Offer({CallType::Data, "2400", {}}, now));
    modem.FromDte("ATA\r", now);
    ASSERT_EQ(modem.State(), LineState::Online);
    std::string passed;
    for (const Block& b : c.blocks) {
      now += b.after;
      modem.Tick(now);
      modem.FromDte(b.bytes, now);
      passed += modem.TakeOutput().toCaller;
    }
    now += seconds(2);
    modem.Tick(now);
    modem.TakeOutput();
    EXPECT_EQ(modem.State(), c.escape ? LineState::OnlineCommand : LineState::Online);
    std::string sent;
    for (const Block& b : c.blocks) sent += b.bytes;
    EXPECT_EQ(passed, sent);  // the caller hears every byte either way
  }
}

// A modem made without its escape (an answering line behind a BBS that echoes its callers)
// takes +++ with its guard times as data, whatever resets the profile, until the DTE sets
// S2 below 128; one made with it escapes at once.
TEST(HayesEscape, OffFromTheFactoryUntilTheDteSetsS2) {
  const struct {
    const char* name;
    bool factoryEscape;
    const char* setup;  // the DTE's commands before the call
    bool escape;
  } cases[] = {
      {"made with it", true, "ATE0\r", true},
      {"made without it", false, "ATE0\r", false},
      {"without it, after ATZ", false, "ATZ\rATE0\r", false},
      {"without it, after AT&F", false, "AT&F\rATE0\r", false},
      {"without it, S2=43 asked for", false, "ATE0S2=43\r", true},
      {"with it, S2=255 asked for", true, "ATE0S2=255\r", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HayesModem modem(10, false, c.factoryEscape);
    Time now{};
    modem.FromDte(c.setup, now);
    ASSERT_TRUE(modem.Offer({CallType::Data, "2400", {}}, now));
    modem.FromDte("ATA\r", now);
    ASSERT_EQ(modem.State(), LineState::Online);
    modem.TakeOutput();
    now += seconds(2);
    modem.Tick(now);
    modem.FromDte("+++", now);
    now += seconds(2);
    modem.Tick(now);
    const ModemOutput out = modem.TakeOutput();
    EXPECT_EQ(out.toCaller, "+++");
    EXPECT_EQ(modem.State(), c.escape ? LineState::OnlineCommand : LineState::Online);
    EXPECT_EQ(out.toDte, c.escape ? "\r\nOK\r\n" : "");  // nothing for the BBS to read
  }
}

// A line whose far end is known only after the answer (the simulated line's script): its
// rings come from the line, and the carrier is found, or given up on, while answering.
TEST_F(HayesTest, FarEndDecidedAfterTheAnswer) {
  const struct {
    const char* name;
    std::optional<std::string> rate;  // none: given up on
    const char* dte;
    LineState after;
  } cases[] = {
      {"carrier with a rate", "14400", "\r\nCONNECT 14400\r\n", LineState::Online},
      {"carrier without one", "", "\r\nCONNECT\r\n", LineState::Online},
      {"given up on", std::nullopt, kNoCarrier, LineState::OnHook},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    modem_ = HayesModem{10};
    now_ = t0_;
    Type("ATE0\r");
    ASSERT_TRUE(modem_.Offer({CallType::Voice, {}, {}, false}, now_));
    modem_.TakeOutput();
    EXPECT_EQ(modem_.NextDeadline(), std::nullopt);  // no ring of its own
    EXPECT_EQ(At(t0_ + seconds(6)).toDte, "");
    modem_.RingOnce(now_);
    EXPECT_EQ(modem_.TakeOutput().toDte, kRing);
    EXPECT_EQ(modem_.Register(1), 2);
    EXPECT_EQ(Type("ATA\r"), "");
    if (c.rate) {
      modem_.CarrierFound(*c.rate, now_);
    } else {
      modem_.AnswerGivenUp(now_);
    }
    const ModemOutput out = modem_.TakeOutput();
    EXPECT_EQ(out.toDte, c.dte);
    EXPECT_EQ(modem_.State(), c.after);
    EXPECT_EQ(modem_.Dcd(), c.after == LineState::Online);
  }
  // Outside an answer neither does anything.
  modem_ = HayesModem{10};
  modem_.CarrierFound("2400", now_);
  modem_.AnswerGivenUp(now_);
  EXPECT_EQ(modem_.TakeOutput().toDte, "");
  EXPECT_EQ(modem_.State(), LineState::OnHook);
}

TEST_F(HayesTest, SettingsAndACallLeftByAnEarlierSession) {
  modem_.Configure("E0S7=3&W", now_);
  EXPECT_EQ(modem_.TakeOutput().toDte, "");
  EXPECT_EQ(Type("ATS7=9Z\r"), kOk);  // no echo; Z brings back the stored S7
  EXPECT_EQ(modem_.Register(7), 3);

  modem_.ResumeCall({CallType::Data, "2400", {}}, now_);
  ModemOutput out = modem_.TakeOutput();
  EXPECT_EQ(out.toDte, "");
  EXPECT_EQ(out.carrierAt, 0u);
  EXPECT_EQ(modem_.State(), LineState::Online);
  modem_.CallerGone(now_);
  EXPECT_EQ(modem_.TakeOutput().toDte, kNoCarrier);
}

TEST_F(HayesTest, CarrierDetectAlwaysOnWithAmpersandC0) {
  Type("AT&C0\r");
  EXPECT_TRUE(modem_.Dcd());
  Type("AT&C1\r");
  EXPECT_FALSE(modem_.Dcd());
}

}  // namespace
}  // namespace tw::hayes
