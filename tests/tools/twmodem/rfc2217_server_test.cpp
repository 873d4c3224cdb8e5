// The RFC 2217 server fed wire bytes by hand: what it answers, what it hands the modem,
// and how it frames data and modem-state notifications.
#include "tools/twmodem/rfc2217_server.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace tw::twmodem {
namespace {

constexpr int IAC = 255, WILL = 251, WONT = 252, DO = 253, DONT = 254, SB = 250, SE = 240;
constexpr int COM = 44;

std::string W(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// A com port subcommand on the wire, value bytes given unescaped.
std::string Sub(int code, std::initializer_list<int> value) {
  std::string s = W({IAC, SB, COM, code});
  for (int b : value) {
    s += static_cast<char>(b);
    if (b == IAC) s += static_cast<char>(b);
  }
  return s + W({IAC, SE});
}

class Rfc2217Test : public ::testing::Test {
 protected:
  // The client takes com port control, and what that first brings is set aside.
  void EnableComPort() {
    server_.Receive(W({IAC, WILL, COM}));
    server_.TakeWire();
  }
  Rfc2217Server server_;
};

TEST_F(Rfc2217Test, AnswersOptionRequests) {
  struct Case {
    const char* what;
    std::string in;
    std::string reply;
  } cases[] = {
      {"binary in", W({IAC, WILL, 0}), W({IAC, DO, 0})},
      {"binary out", W({IAC, DO, 0}), W({IAC, WILL, 0})},
      {"com port, client side", W({IAC, WILL, COM}), W({IAC, DO, COM}) + Sub(107, {0x30})},
      {"com port, server side", W({IAC, DO, COM}), W({IAC, WILL, COM}) + Sub(107, {0x30})},
      {"echo refused", W({IAC, DO, 1}), W({IAC, WONT, 1})},
      {"terminal type refused", W({IAC, WILL, 24}), W({IAC, DONT, 24})},
      {"refusal of an option that is off", W({IAC, WONT, 0, IAC, DONT, 5}), ""},
      {"asking again changes nothing", W({IAC, WILL, 0, IAC, WILL, 0}), W({IAC, DO, 0})},
      {"switched off again", W({IAC, WILL, 0, IAC, WONT, 0}), W({IAC, DO, 0, IAC, DONT, 0})},
      {"commands without options pass", W({IAC, 241, IAC, 246}), ""},
      {"split across reads", W({IAC}), ""},
  };
  for (const Case& c : cases) {
    Rfc2217Server fresh;
    fresh.Receive(c.in);
    EXPECT_EQ(fresh.TakeWire(), c.reply) << c.what;
  }
  server_.Receive(W({IAC}));
  server_.Receive(W({DO}));
  server_.Receive(W({0, IAC, WILL, 0}));
  EXPECT_EQ(server_.TakeWire(), W({IAC, WILL, 0, IAC, DO, 0}));
  EXPECT_TRUE(server_.Binary());
}

TEST_F(Rfc2217Test, SetControlDrivesDtrAndIsAcknowledged) {
  EnableComPort();
  auto events = server_.Receive(Sub(5, {8}));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, ComEvent::Kind::Dtr);
  EXPECT_EQ(events[0].value, 1u);
  EXPECT_EQ(server_.TakeWire(), Sub(105, {8}));

  EXPECT_TRUE(server_.Receive(Sub(5, {8})).empty());  // already on: acknowledged, no event
  EXPECT_EQ(server_.TakeWire(), Sub(105, {8}));

  events = server_.Receive(Sub(5, {9}));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].value, 0u);
  server_.TakeWire();
  server_.Receive(Sub(5, {7}));  // DTR query
  EXPECT_EQ(server_.TakeWire(), Sub(105, {9}));

  events = server_.Receive(Sub(5, {11}) + Sub(5, {12}));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, ComEvent::Kind::Rts);
  EXPECT_EQ(events[1].value, 0u);
  EXPECT_EQ(server_.TakeWire(), Sub(105, {11}) + Sub(105, {12}));
}

TEST(Rfc2217Dtr, QueryReportsTheLineThePreviousClientLeft) {
  Rfc2217Server server(/*dtr=*/true);
  server.Receive(W({IAC, WILL, COM}) + Sub(5, {7}));
  EXPECT_NE(server.TakeWire().find(Sub(105, {8})), std::string::npos);
}

TEST_F(Rfc2217Test, PortSettingsAreAcknowledgedWithTheValueInForce) {
  EnableComPort();
  struct Case {
    const char* what;
    std::string in;
    std::string reply;
  } cases[] = {
      {"baud rate set", Sub(1, {0, 0, 0x25, 0x80}), Sub(101, {0, 0, 0x25, 0x80})},
      {"baud rate asked", Sub(1, {0, 0, 0, 0}), Sub(101, {0, 0, 0x25, 0x80})},
      {"data size set", Sub(2, {7}), Sub(102, {7})},
      {"data size out of range", Sub(2, {9}), Sub(102, {7})},
      {"parity asked", Sub(3, {0}), Sub(103, {1})},
      {"parity even", Sub(3, {3}), Sub(103, {3})},
      {"stop size", Sub(4, {2}), Sub(104, {2})},
      {"purge both", Sub(12, {3}), Sub(112, {3})},
      {"line-state mask", Sub(10, {0}), Sub(110, {0})},
      {"flow control asked", Sub(5, {0}), Sub(105, {1})},
      {"hardware flow", Sub(5, {3}), Sub(105, {3})},
      {"signature asked", Sub(0, {}), Sub(100, {'t', 'w', 'm', 'o', 'd', 'e', 'm'})},
      {"baud rate too short", Sub(1, {0, 9}), ""},
      {"other option's subnegotiation", W({IAC, SB, 24, 1, IAC, SE}), ""},
  };
  for (const Case& c : cases) {
    server_.Receive(c.in);
    EXPECT_EQ(server_.TakeWire(), c.reply) << c.what;
  }
}

TEST_F(Rfc2217Test, IacIsDoubledBothWays) {
  server_.Receive(W({IAC, WILL, 0, IAC, DO, 0}));
  server_.TakeWire();
  auto events = server_.Receive(W({'a', IAC, IAC, 'b', IAC}));
  auto more = server_.Receive(W({IAC, 'c'}));  // the pair split over two reads
  ASSERT_EQ(events.size(), 1u);
  ASSERT_EQ(more.size(), 1u);
  EXPECT_EQ(events[0].text + more[0].text, W({'a', IAC, 'b', IAC, 'c'}));

  server_.SendData(W({IAC, 'x', IAC, IAC}));
  EXPECT_EQ(server_.TakeWire(), W({IAC, IAC, 'x', IAC, IAC, IAC, IAC}));

  // Inside a subnegotiation too: a mask of 0xFF arrives as IAC IAC and is answered so.
  EnableComPort();
  server_.Receive(Sub(11, {0xff}));
  EXPECT_EQ(server_.TakeWire(), Sub(111, {0xff}) + Sub(107, {0x30}));
}

TEST_F(Rfc2217Test, DataAndControlKeepTheirOrder) {
  EnableComPort();
  auto events = server_.Receive("AB" + Sub(5, {8}) + "CD" + Sub(5, {9}));
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].text, "AB");
  EXPECT_EQ(events[1].kind, ComEvent::Kind::Dtr);
  EXPECT_EQ(events[2].text, "CD");
  EXPECT_EQ(events[3].value, 0u);
}

TEST_F(Rfc2217Test, ModemStateIsNotifiedOnChangeWithDeltas) {
  server_.SetModemLines(true, true);
  EXPECT_EQ(server_.TakeWire(), "");  // no com port control yet: nothing to say it with
  server_.Receive(W({IAC, WILL, COM}));
  EXPECT_EQ(server_.TakeWire(), W({IAC, DO, COM}) + Sub(107, {0xb0}));

  server_.Receive(Sub(11, {0xff}));
  EXPECT_EQ(server_.TakeWire(), Sub(111, {0xff}) + Sub(107, {0xb0}));  // right after the mask

  server_.SetModemLines(false, true);
  EXPECT_EQ(server_.TakeWire(), Sub(107, {0x38}));  // DCD down, delta DCD
  server_.SetModemLines(false, true);
  EXPECT_EQ(server_.TakeWire(), "");  // no change, no notification
  server_.SetModemLines(true, true);
  EXPECT_EQ(server_.TakeWire(), Sub(107, {0xb8}));

  // A client watching CTS alone hears nothing of DCD.
  server_.Receive(Sub(11, {0x10}));
  EXPECT_EQ(server_.TakeWire(), Sub(111, {0x10}) + Sub(107, {0x10}));
  server_.SetModemLines(false, true);
  EXPECT_EQ(server_.TakeWire(), "");
  server_.SetModemLines(false, false);
  EXPECT_EQ(server_.TakeWire(), "");  // CTS fell, but the masked state is 0: nothing goes
}

// A break on the line is told (NOTIFY-LINESTATE 106, break detected) after the data before it,
// and only to a client whose line-state mask asks for breaks.
TEST_F(Rfc2217Test, ABreakIsNotifiedOnlyWhenTheMaskAsksForIt) {
  server_.NotifyBreak();
  EXPECT_EQ(server_.TakeWire(), "");  // no com port control yet
  EnableComPort();
  server_.NotifyBreak();
  EXPECT_EQ(server_.TakeWire(), "");  // no mask yet
  server_.Receive(Sub(10, {0x08}));   // framing errors only
  EXPECT_EQ(server_.TakeWire(), Sub(110, {0x08}));
  server_.NotifyBreak();
  EXPECT_EQ(server_.TakeWire(), "");
  server_.Receive(Sub(10, {0x10}));
  EXPECT_EQ(server_.TakeWire(), Sub(110, {0x10}));
  server_.SendData("a");
  server_.NotifyBreak();
  server_.SendData("b");
  EXPECT_EQ(server_.TakeWire(), "a" + Sub(106, {0x10}) + "b");
}

TEST_F(Rfc2217Test, SuspendedOutputWaitsForResume) {
  EnableComPort();
  server_.Receive(Sub(8, {}));
  server_.SendData("held");
  server_.SetModemLines(true, true);
  EXPECT_EQ(server_.TakeWire(), Sub(107, {0xb8}));  // notifications still go
  server_.Receive(Sub(9, {}));
  EXPECT_EQ(server_.TakeWire(), "held");
}

}  // namespace
}  // namespace tw::twmodem
