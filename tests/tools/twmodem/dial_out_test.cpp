// Dialling out without sockets: where a dialled number goes (the phonebook and the address
// forms), when the far end counts as having answered and when it was busy, and the modem's
// dialling states with the clock moved by the test.
#include <gtest/gtest.h>

#include <optional>

#include "tools/twmodem/dial_call.h"
#include "tools/twmodem/hayes_names.h"
#include "tools/twmodem/phonebook.h"

namespace tw::twmodem {
namespace {

// The book matches on digits alone: the entry 000-0-2 and the dialled "P0 00 02;" both come down
// to 00002, so punctuation and modifiers don't matter. A bare number nobody listed resolves to
// nothing instead of being tried as a host name. An address without a port gets 23, and port 0,
// port 65536 or an empty port is refused.
TEST(Phonebook, WhereADialStringGoes) {
  Phonebook book;
  std::string why;
  // Covers a comment, a blank line, a leading space, and both spaces and a tab as separator. Every
  // listed-number case below rests on this parse, hence ASSERT.
  ASSERT_TRUE(book.Parse("# nodes\n\n000-0-2   127.0.0.1:2323\n 5551234\t[::1]:2324\n", &why)) << why;
  const struct {
    const char* dialled;  // what follows ATD
    std::optional<std::pair<const char*, int>> target;
  } cases[] = {
      {"T000-0-2", std::pair{"127.0.0.1", 2323}},
      {"T00002", std::pair{"127.0.0.1", 2323}},  // digits alone decide
      {"P0 00 02;", std::pair{"127.0.0.1", 2323}},
      {"TW555,1234", std::pair{"::1", 2324}},     // wait and pause modifiers among the digits
      {"T555-1234", std::pair{"::1", 2324}},
      {"T5550000", std::nullopt},                  // nobody listed it
      {"T127.0.0.1:2323", std::pair{"127.0.0.1", 2323}},
      {"T127.0.0.1", std::pair{"127.0.0.1", 23}},
      {" localhost:99", std::pair{"localhost", 99}},
      {"T[::1]:5000", std::pair{"::1", 5000}},
      {"T::1", std::pair{"::1", 23}},
      {"Ttarget", std::pair{"target", 23}},       // one tone letter goes, not two
      {"T127.0.0.1:0", std::nullopt},
      {"T127.0.0.1:65536", std::nullopt},
      {"T127.0.0.1:", std::nullopt},
      {"Thost name", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialled);
    const auto got = book.Resolve(c.dialled);
    // Must stop the test on a mismatch: the continue below would hide a missing target, and an
    // unexpected one would read through an empty c.target.
    ASSERT_EQ(got.has_value(), c.target.has_value());
    if (!got) continue;
    EXPECT_EQ(got->host, c.target->first);
    EXPECT_EQ(got->port, c.target->second);
  }
}

TEST(Phonebook, ABadEntryNamesItsLine) {
  // In turn: no address, a number without digits, a port that isn't numeric. The second text
  // starts with a good line, which must not save the parse.
  for (const char* text : {"000-0-2\n", "1 127.0.0.1\nabc 127.0.0.1:23\n", "12 127.0.0.1:x\n"}) {
    SCOPED_TRACE(text);
    Phonebook book;
    std::string why;
    EXPECT_FALSE(book.Parse(text, &why));
    EXPECT_NE(why.find(": not \"NUMBER HOST[:PORT]\""), std::string::npos) << why;
  }
  Phonebook book;
  std::string why;
  EXPECT_FALSE(book.Load("/nonexistent/phonebook", &why));
  EXPECT_NE(why.find("cannot be read"), std::string::npos);
}

// Kept as char, not int, so that they fit std::string's brace lists without narrowing.
constexpr char kIac = '\xFF', kWill = '\xFB', kDo = '\xFD';

// Bytes that could still turn out to be a whole BUSY line are held back from the DTE. "B" yields
// nothing, then "Banner" rules BUSY out and both come out as "BBanner". After "BUSY\r\n" one more
// byte makes it data, and all seven bytes are delivered.
TEST(DialCall, TheFarEndAnswersWithItsFirstData) {
  const struct {
    const char* name;
    // Each string is its own Receive, so the pieces show that the match survives from read to
    // read.
    std::vector<std::string> wire;  // reads from the far end
    bool answered;
    std::string data;  // what the DTE gets, in all
    bool busyIfClosed;
  } cases[] = {
      {"negotiation alone", {{kIac, kWill, '\x01'}, {kIac, kDo, '\x03'}}, false, "", false},
      {"a greeting after negotiation", {{kIac, kWill, '\x01'}, "\fWelcome\r\n"}, true,
       "\fWelcome\r\n", false},
      {"BUSY and its line end", {"BUSY\r\n"}, false, "", true},
      {"BUSY in pieces", {"BU", "SY", "\r\n"}, false, "", true},
      {"a B that turns into a banner", {"B", "Banner"}, true, "BBanner", false},
      {"BUSY and more", {"BUSY\r\nx"}, true, "BUSY\r\nx", false},
      {"a line end alone", {"\r\n"}, false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DialCall call(true, false);
    const std::string offers = call.Connected();
    // Built from a brace list because option 0 is a NUL, which would cut short a string made from
    // a plain literal.
    EXPECT_EQ(offers, std::string({kIac, kWill, '\0', kIac, kDo, '\0', kIac, kDo, '\x03'}));
    std::string data, reply;
    for (const std::string& w : c.wire) data += call.Receive(w, reply);
    EXPECT_EQ(call.Answered(), c.answered);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(call.SaidBusy(), c.busyIfClosed);
  }
  // The second flag makes the connection itself count as the answer, with no data needed.
  DialCall onConnect(false, true);
  EXPECT_EQ(onConnect.Connected(), "") << "raw TCP says nothing";
  EXPECT_TRUE(onConnect.Answered());
}

TEST(DialCall, DataBothWaysInTelnetAndRaw) {
  DialCall call(true, false);
  // The offers made here are what the far end's DO 0 and WILL 0 below answer; that is why those
  // get no reply.
  call.Connected();
  // Until the far end agrees binary, a lone CR goes as CR NUL; IAC is always doubled.
  EXPECT_EQ(call.Send("a\r\xFF" "b\r\n"), std::string("a\r\0\xFF\xFF" "b\r\n", 8));
  std::string reply;
  call.Receive(std::string({kIac, kDo, '\0', kIac, kWill, '\0'}), reply);  // answers to our offers
  EXPECT_EQ(reply, "") << "an answer to our own offer is not answered again";
  // The far end's DO 0 has switched our sending to binary, so the CR now goes without its NUL.
  EXPECT_EQ(call.Send("a\r"), "a\r");
  EXPECT_EQ(call.Receive(std::string("x\xFF\xFFy", 4), reply), "x\xFFy");
  DialCall raw(false, false);
  raw.Connected();
  EXPECT_EQ(raw.Send("\xFF\r"), "\xFF\r");
  EXPECT_EQ(raw.Receive("\xFF\r\0", reply), std::string("\xFF\r", 2));
}

// Each helper drains the modem's output, so a result shows only what its own step caused. Typing
// happens at now_, which stands still until At moves it.
class DiallingModem : public ::testing::Test {
 protected:
  ModemOutput Type(std::string_view bytes) {
    modem_.FromDte(bytes, now_);
    return modem_.TakeOutput();
  }
  ModemOutput At(Time t) {
    now_ = t;
    modem_.Tick(now_);
    return modem_.TakeOutput();
  }
  // Echo goes off first, so that toDte holds result codes alone. The dial string is handed over
  // with its T and hyphens, the form Phonebook::Resolve takes. A failed ASSERT here leaves Dial,
  // not the test that called it.
  void Dial() {
    Type("ATE0\r");
    const ModemOutput out = Type("ATDT000-0-2\r");
    ASSERT_EQ(out.dial, std::optional<std::string>("T000-0-2"));
    ASSERT_EQ(out.toDte, "");
    ASSERT_EQ(modem_.State(), LineState::Dialing);
  }
  // 30 is the S7 wait in seconds; true lets ATD hand a number to the host.
  HayesModem modem_{30, true};
  Time now_{};
};

TEST_F(DiallingModem, HowADialEnds) {
  const struct {
    ResultCode outcome;
    const char* dte;
    LineState after;
  } cases[] = {
      {ResultCode::Connect, "\r\nCONNECT 9600\r\n", LineState::Online},
      {ResultCode::Busy, "\r\nBUSY\r\n", LineState::OnHook},
      {ResultCode::NoAnswer, "\r\nNO ANSWER\r\n", LineState::OnHook},
      {ResultCode::NoCarrier, "\r\nNO CARRIER\r\n", LineState::OnHook},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.outcome));
    // A fresh modem for each case: after CONNECT the old one is online and would take Dial's
    // commands as data.
    modem_ = HayesModem(30, true);
    Dial();
    modem_.Dialled(c.outcome, "9600", now_);
    const ModemOutput out = modem_.TakeOutput();
    EXPECT_EQ(out.toDte, c.dte);
    EXPECT_EQ(modem_.State(), c.after);
    EXPECT_EQ(modem_.Dcd(), c.after == LineState::Online);
    // The outcome came from the host, so the modem has no call left to ask it to drop. When the
    // modem itself gives up, as in the next test, dropCaller is set.
    EXPECT_FALSE(out.dropCaller) << "the host let the far end go itself";
  }
}

TEST_F(DiallingModem, AKeyOrS7EndsTheDialAndTheHostHangsUp) {
  Dial();
  ModemOutput out = Type("x");
  EXPECT_EQ(out.toDte, "\r\nNO CARRIER\r\n");
  EXPECT_TRUE(out.dropCaller);
  Dial();
  // At takes an absolute time and keeps it: 29 s is silent, and one second more reaches the 30 s
  // limit.
  EXPECT_EQ(At(now_ + std::chrono::seconds(29)).toDte, "");
  out = At(now_ + std::chrono::seconds(1));
  EXPECT_EQ(out.toDte, "\r\nNO CARRIER\r\n");
  EXPECT_TRUE(out.dropCaller);
}

TEST_F(DiallingModem, OnlineUntilEscapeAndHangUpOrTheFarEndGoes) {
  Dial();
  modem_.Dialled(ResultCode::Connect, "9600", now_);
  modem_.TakeOutput();
  modem_.FromCaller("hello", now_);
  EXPECT_EQ(modem_.TakeOutput().toDte, "hello");
  EXPECT_EQ(Type("ATH\r").toCaller, "ATH\r") << "online, commands are data";
  // The escape needs silence before and after +++. Only once the second gap has passed does the
  // modem say OK and take ATH as a command.
  At(now_ + std::chrono::seconds(2));
  Type("+++");
  EXPECT_EQ(At(now_ + std::chrono::seconds(2)).toDte, "\r\nOK\r\n");
  ModemOutput out = Type("ATH\r");
  EXPECT_TRUE(out.dropCaller);
  EXPECT_EQ(modem_.State(), LineState::OnHook);
  // Dialled again, the far end closes after CONNECT.
  Dial();
  modem_.Dialled(ResultCode::Connect, "9600", now_);
  modem_.TakeOutput();
  // The far end went by itself: the DTE is told and DCD falls with nothing typed.
  modem_.CallerGone(now_);
  EXPECT_EQ(modem_.TakeOutput().toDte, "\r\nNO CARRIER\r\n");
  EXPECT_FALSE(modem_.Dcd());
}

TEST(AnsweringModem, StillSaysNoDialtone) {
  // Without the second argument the modem doesn't dial: ATD fails at once, and the host is given
  // no number.
  HayesModem modem(10);
  modem.FromDte("ATE0\r", {});
  modem.TakeOutput();
  modem.FromDte("ATDT5551212\r", {});
  const ModemOutput out = modem.TakeOutput();
  EXPECT_EQ(out.toDte, "\r\nNO DIALTONE\r\n");
  EXPECT_FALSE(out.dial.has_value());
}

}  // namespace
}  // namespace tw::twmodem
