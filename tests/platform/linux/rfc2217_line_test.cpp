// The Com Port Control line against the test's own server: negotiation, DTR and RTS, the
// modem state, IAC doubling both ways, refusals, and a close that leaves DTR alone.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/linux/line_backends.h"
#include "platform/rfc2217.h"
#include "platform/telnet.h"
#include "tests/platform/linux/line_test_support.h"
#include "tests/platform/linux/rfc2217_test_server.h"
#include "tests/support/temp_dir.h"

namespace tw::test {
namespace {

using Event = Rfc2217TestServer::Event;
using telnet::kWill, telnet::kWont, telnet::kDo, telnet::kDont;
using rfc2217::kSetControl, rfc2217::kSetModemStateMask;

Event Neg(std::uint8_t verb, std::uint8_t option) { return {Event::kNegotiation, verb, option}; }
Event Control(std::uint8_t value) { return {Event::kCommand, kSetControl, value}; }
Event Data(std::uint8_t b) { return {Event::kData, b, 0}; }

bool Has(const std::vector<Event>& log, const Event& e) {
  return std::find(log.begin(), log.end(), e) != log.end();
}

class Rfc2217Line : public ::testing::Test {
 protected:
  explicit Rfc2217Line(Rfc2217TestServer::Mode mode = Rfc2217TestServer::Mode::kAgree)
      : server(dir.File("COM1"), mode) {}

  bool Open() { return driver.SerialOpen(1); }

  TempDir dir;
  Rfc2217TestServer server;
  CountingWaiter waiter;
  linux_platform::RealClock clock;
  LineBackend* opened = nullptr;  // owned by the driver
  FunctionOpener opener{[this](std::string* why) {
    auto line = linux_platform::OpenRfc2217Line(dir.File("COM1"), why);
    opened = line.get();
    return line;
  }};
  SerialDriver driver{opener, waiter, clock};
};

// --line-settings over the wire: the four commands go out before any data, and a server that
// does not answer them has not taken them (the reason says so; the line works on).
TEST_F(Rfc2217Line, SettingsGoOutAsTheirCommandsAndAnUnansweredOneIsRefused) {
  driver.Settings = LineSettings{19200, LineSettings::Parity::Odd, 7, 2};
  ASSERT_TRUE(Open()) << driver.OpenError();
  EXPECT_NE(driver.SettingsRefused().find("did not answer"), std::string::npos)
      << driver.SettingsRefused();
  const auto log = server.Log();
  for (const Event& e : {Event{Event::kCommand, rfc2217::kSetBaudRate, 0},
                         Event{Event::kCommand, rfc2217::kSetDataSize, 7},
                         Event{Event::kCommand, rfc2217::kSetParity, rfc2217::kParityOdd},
                         Event{Event::kCommand, rfc2217::kSetStopSize, rfc2217::kStopBits2}})
    EXPECT_TRUE(Has(log, e)) << int(e.a);
  driver.SerialSendByte('x');
  EXPECT_TRUE(server.WaitFor([](const auto& l) { return Has(l, Data('x')); }));
  driver.SerialClose();
}

TEST_F(Rfc2217Line, NegotiatesBinaryBothWaysAndComPortAndRaisesDtrAndRts) {
  ASSERT_TRUE(Open()) << driver.OpenError();
  ASSERT_TRUE(server.WaitFor([](auto& log) { return Has(log, Control(11)); }));
  const auto log = server.Log();
  EXPECT_TRUE(Has(log, Neg(kWill, 0)));
  EXPECT_TRUE(Has(log, Neg(kDo, 0)));
  EXPECT_TRUE(Has(log, Neg(kWill, 44)));
  const Event mask{Event::kCommand, kSetModemStateMask, 0x99};
  EXPECT_TRUE(Has(log, mask));
  EXPECT_TRUE(Has(log, Control(8)));
  EXPECT_FALSE(Has(log, Control(9)));
  EXPECT_FALSE(Has(log, Control(12)));
  // Our own answers to the server's agreement would loop: there are none.
  EXPECT_EQ(std::count(log.begin(), log.end(), Neg(kWill, 0)), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), Neg(kDo, 0)), 1);
}

TEST_F(Rfc2217Line, RefusesEveryOtherOption) {
  ASSERT_TRUE(Open()) << driver.OpenError();
  // ECHO, SUPPRESS-GO-AHEAD, TERMINAL-TYPE, NAWS offered and asked for; COM-PORT from the server.
  server.SendRaw("\xff\xfb\x01\xff\xfb\x03\xff\xfd\x18\xff\xfd\x1f\xff\xfb\x2c");
  ASSERT_TRUE(server.WaitFor([](auto& log) { return Has(log, Neg(kDont, 44)); }));
  const auto log = server.Log();
  EXPECT_TRUE(Has(log, Neg(kDont, 1)));
  EXPECT_TRUE(Has(log, Neg(kDont, 3)));
  EXPECT_TRUE(Has(log, Neg(kWont, 0x18)));
  EXPECT_TRUE(Has(log, Neg(kWont, 0x1f)));
}

// The driver raises DTR and RTS before every byte; they are up already, so the wire carries
// the bytes alone: the init string is its own eleven bytes, an IAC in it doubled.
TEST_F(Rfc2217Line, DataGoesOutAloneOnceDtrAndRtsAreUpAndIacIsDoubled) {
  ASSERT_TRUE(Open()) << driver.OpenError();
  ASSERT_TRUE(server.WaitFor([](auto& log) { return Has(log, Control(11)); }));
  const std::size_t before = server.Wire().size();
  driver.CtsWait = false;
  const std::string init = "ATQ0V1X4M0\r";
  for (unsigned char c : init + "\xff" + "B") driver.SerialSendByte(c);
  ASSERT_TRUE(server.WaitFor([](auto& log) { return Has(log, Data('B')); }));
  EXPECT_EQ(server.Wire().substr(before), init + "\xff\xff" + "B");
  EXPECT_EQ(server.Data(), init + "\xff" + "B");
  // A dropped DTR goes out once and comes back up with the next byte.
  opened->DropDtr();
  opened->DropDtr();
  driver.SerialSendByte('C');
  ASSERT_TRUE(server.WaitFor([](auto& log) { return Has(log, Data('C')); }));
  const auto log = server.Log();
  std::vector<Event> tail(std::find(log.begin(), log.end(), Data('B')) + 1, log.end());
  EXPECT_EQ(tail, (std::vector<Event>{Control(9), Control(8), Data('C')}));
}

// A break is the server's to hold: BREAK on, a UART's quarter second, BREAK off.
TEST_F(Rfc2217Line, ABreakIsHeldForAQuarterSecond) {
  ASSERT_TRUE(Open()) << driver.OpenError();
  ASSERT_TRUE(server.WaitFor([](auto& log) { return Has(log, Control(11)); }));
  const auto start = std::chrono::steady_clock::now();
  opened->SendBreak();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  ASSERT_TRUE(server.WaitFor([](auto& log) { return Has(log, Control(6)); }));
  const auto log = server.Log();
  const auto on = std::find(log.begin(), log.end(), Control(5));
  ASSERT_NE(on, log.end());
  EXPECT_EQ(std::next(on), std::find(log.begin(), log.end(), Control(6)));
}

TEST_F(Rfc2217Line, TakesDataWithIacUndoubledOneByteAtATime) {
  ASSERT_TRUE(Open()) << driver.OpenError();
  server.SendData("RI\xffNG\r\n");
  ASSERT_TRUE(Eventually([&] { return driver.ReceiveCount.load() == 7; }));
  EXPECT_EQ(Drain(driver), "RI\xffNG\r\n");
  EXPECT_GE(waiter.notes.load(), 7);
}

// A relay that asks for breaks gets each one the server tells of, in its place among the
// bytes; the switch, which never asks, never has the server asked.
TEST_F(Rfc2217Line, ABreakIsToldBetweenTheBytesOnceAskedFor) {
  std::string why;
  auto line = linux_platform::OpenRfc2217Line(dir.File("COM1"), &why);
  ASSERT_NE(line, nullptr) << why;
  const Event mask{Event::kCommand, rfc2217::kSetLineStateMask, rfc2217::kLineBreak};
  EXPECT_FALSE(Has(server.Log(), mask));
  std::mutex mutex;
  std::string got;
  line->OnBreak([&] {
    std::lock_guard<std::mutex> lock(mutex);
    got += "<break>";
  });
  line->StartBlocks([&](const std::uint8_t* bytes, std::size_t n) {
    std::lock_guard<std::mutex> lock(mutex);
    got.append(reinterpret_cast<const char*>(bytes), n);
  });
  ASSERT_TRUE(server.WaitFor([&](auto& log) { return Has(log, mask); }));
  const char lineState[] = {char(rfc2217::ServerCode(rfc2217::kNotifyLineState)),
                            char(rfc2217::kLineBreak)};
  const std::string brk = telnet::Subnegotiation(44, std::string_view(lineState, 2));
  server.SendRaw("a\xff\xff" + brk + std::string("\0b", 2) + brk);
  server.SendData("~");
  EXPECT_TRUE(Eventually([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return got.find('~') != std::string::npos;
  }));
  line->Close();
  EXPECT_EQ(got, std::string("a\xff<break>\0b<break>~", 19));
}

TEST_F(Rfc2217Line, DcdAndCtsFollowTheModemStateNotifications) {
  ASSERT_TRUE(Open()) << driver.OpenError();
  EXPECT_FALSE(driver.SerialCarrier());  // until told otherwise
  EXPECT_TRUE(opened->Lines().cts);
  struct Case {
    std::uint8_t state;
    bool dcd, cts;
  };
  for (const Case c : {Case{0x90, true, true}, Case{0x10, false, true}, Case{0x80, true, false},
                       Case{0xff, true, true}, Case{0x6f, false, false}}) {
    server.NotifyModemState(c.state);
    server.SendData("~");  // a marker: once it is here, so is the notification before it
    ASSERT_TRUE(Eventually([&] { return driver.SerialDataReady(); }));
    Drain(driver);
    EXPECT_EQ(driver.SerialCarrier(), c.dcd) << int(c.state);
    EXPECT_EQ(opened->Lines().cts, c.cts) << int(c.state);
  }
}

TEST_F(Rfc2217Line, CloseIsPromptAndLeavesDtrAsLastSet) {
  ASSERT_TRUE(Open()) << driver.OpenError();
  driver.SerialSendByte('x');
  const auto start = std::chrono::steady_clock::now();
  driver.SerialClose();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  ASSERT_TRUE(server.WaitForClose());
  const auto log = server.Log();
  EXPECT_FALSE(Has(log, Control(9)));
  EXPECT_FALSE(Has(log, Control(12)));
  std::vector<Event> controls;
  for (const Event& e : log)
    if (e.kind == Event::kCommand && e.a == kSetControl) controls.push_back(e);
  ASSERT_FALSE(controls.empty());
  EXPECT_EQ(controls.back(), Control(11));
  EXPECT_EQ(controls[controls.size() - 2], Control(8));
}

TEST_F(Rfc2217Line, AFarEndThatGoesAwayLeavesNoCarrierAndTheSwitchRunning) {
  ASSERT_TRUE(Open()) << driver.OpenError();
  server.NotifyModemState(0x90);
  ASSERT_TRUE(Eventually([&] { return driver.SerialCarrier(); }));
  EXPECT_FALSE(driver.LineFailed());
  server.Hangup();
  ASSERT_TRUE(Eventually([&] { return !driver.SerialCarrier(); }));
  EXPECT_TRUE(Eventually([&] { return driver.LineFailed(); }));  // so the switch reconnects
  EXPECT_EQ(opened->FailureReason(), "the far end closed the connection");
  driver.CtsWait = true;
  driver.SerialSendByte('x');  // goes nowhere, waits for nothing
  driver.SerialClose();
}

class Rfc2217Refused : public Rfc2217Line {
 protected:
  Rfc2217Refused() : Rfc2217Line(Rfc2217TestServer::Mode::kRefuseComPort) {}
};

TEST_F(Rfc2217Refused, OpenFailsWithTheReason) {
  EXPECT_FALSE(Open());
  EXPECT_NE(driver.OpenError().find("refused Com Port Control"), std::string::npos)
      << driver.OpenError();
}

// The process's peak resident memory in KiB since the last reset.
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

class Rfc2217Flood : public Rfc2217Line {
 protected:
  Rfc2217Flood() : Rfc2217Line(Rfc2217TestServer::Mode::kSilent) {}
};

// A server that sends 100 MB of data and never agrees: the open fails with the reason once
// 64 KiB have come, and holds no more than that meanwhile.
TEST_F(Rfc2217Flood, EarlyDataBeyond64KiBFailsTheLineWithBoundedMemory) {
  {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
  }
  const long before = PeakKiB();
  std::thread flood([this] {
    server.WaitFor([](const std::vector<Event>& log) { return !log.empty(); });
    const std::string chunk(64 * 1024, 'x');
    for (int i = 0; i < 1600; ++i) server.SendRaw(chunk);  // 100 MB, or until it is cut off
  });
  EXPECT_FALSE(Open());
  EXPECT_NE(driver.OpenError().find(
                "the server sent more than 64 KiB before agreeing to Com Port Control"),
            std::string::npos)
      << driver.OpenError();
  server.Hangup();
  flood.join();
  EXPECT_LT(PeakKiB() - before, 16 * 1024) << "peak grew from " << before << " KiB";
}

TEST(Rfc2217Open, NothingListeningIsAPlainReason) {
  TempDir dir;
  CountingWaiter waiter;
  std::string why;
  EXPECT_EQ(linux_platform::OpenRfc2217Line(dir.File("COM2"), &why), nullptr);
  EXPECT_NE(why.find("nothing answers"), std::string::npos) << why;
}

// A Unix socket listening at path, with a backlog of one; -1 when it cannot be made.
int ListenAt(const std::string& path) {
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0) {
    if (listener >= 0) ::close(listener);
    return -1;
  }
  return listener;
}

// A server that answers a new client with its busy notice and hangs up: the open ends at
// once (not after the 3 s wait for Com Port Control) as a line held, naming the holder.
TEST(Rfc2217Open, ABusyNoticeIsTheLineHeldAtOnce) {
  TempDir dir;
  const std::string path = dir.File("COM1");
  const int listener = ListenAt(path);
  ASSERT_GE(listener, 0);
  std::thread server([listener] {
    const int client = ::accept(listener, nullptr, nullptr);
    if (client < 0) return;
    const char notice[] = "BUSY: the line is held by 4711 (twline)\r\n";
    (void)!::write(client, notice, sizeof notice - 1);
    ::close(client);
  });
  std::string why;
  bool held = false;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(linux_platform::OpenRfc2217Line(path, &why, &held), nullptr);
  const auto took = std::chrono::steady_clock::now() - start;
  server.join();
  ::close(listener);
  EXPECT_TRUE(held);
  EXPECT_EQ(why, path + ": the line is held by 4711 (twline)");
  EXPECT_LT(took, std::chrono::seconds(1));
}

// A socket whose server takes the connection but never answers (one serving another client
// may keep the next waiting): the line itself says another program may have it, as a guess,
// not as a line held.
TEST(Rfc2217Open, ASilentSocketServerMayBeHeldByAnother) {
  TempDir dir;
  const std::string path = dir.File("COM1");
  const int listener = ListenAt(path);  // never accepted: the connection waits in the backlog
  ASSERT_GE(listener, 0);
  std::string why;
  bool held = false;
  EXPECT_EQ(linux_platform::OpenRfc2217Line(path, &why, &held), nullptr);
  ::close(listener);
  EXPECT_FALSE(held);
  EXPECT_EQ(why, path + ": no answer to Com Port Control (RFC 2217) within 3 seconds; another "
                        "program may have the line");
}

}  // namespace
}  // namespace tw::test
