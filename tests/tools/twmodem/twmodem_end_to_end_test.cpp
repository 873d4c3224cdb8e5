// The real twmodem in a fresh directory, driven through its sockets: on ./COMn an RFC 2217
// client written here from the RFC (of twmodem's code it shares only the telnet framing and
// the RFC's numbers, which have tests of their own), on a free loopback port a caller, and
// script commands on its standard input.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rfc2217.h"
#include "platform/telnet.h"
#include "tests/tools/twmodem/modem_harness.h"

namespace {

using namespace tw::twmodem_test;
using namespace tw::telnet;
using namespace tw::rfc2217;

TEST(TwmodemEndToEnd, TcpCallSurvivesTheSerialClientReconnecting) {
  TempDir dir;
  int port = FreeTcpPort();
  ModemProcess modem(dir, {"-t", std::to_string(port)});
  ASSERT_TRUE(modem.Serving(dir / "COM1")) << modem.Log();

  auto serial = std::make_unique<ComPortClient>(dir / "COM1");
  ASSERT_TRUE(serial->Connected());
  serial->Open();
  ASSERT_TRUE(serial->WaitFor([&] {
    return serial->modemState && !serial->serverCommands.empty() &&
           std::find(serial->serverCommands.begin(), serial->serverCommands.end(),
                     Bytes({105, kDtrOn})) != serial->serverCommands.end();
  })) << modem.Log();
  EXPECT_EQ(*serial->modemState & (kModemDcd | kModemCts), kModemCts);
  for (const std::string& wanted : {Bytes({kDo, kBinary}), Bytes({kWill, kBinary}),
                                    Bytes({kDo, kComPortOption})}) {
    EXPECT_NE(std::find(serial->optionReplies.begin(), serial->optionReplies.end(), wanted),
              serial->optionReplies.end());
  }

  serial->Write("ATQ0V1X4M0\r");
  ASSERT_TRUE(serial->WaitForText("ATQ0V1X4M0\r\r\nOK\r\n")) << serial->data;

  TcpCaller caller(port);
  ASSERT_TRUE(caller.Connected());
  ASSERT_TRUE(serial->WaitForText("\r\nRING\r\n")) << modem.Log();
  serial->Write("ATA\r");
  ASSERT_TRUE(serial->WaitForText("\r\nCONNECT 2400\r\n")) << serial->data;
  ASSERT_TRUE(serial->WaitFor([&] { return serial->Dcd(); }));

  // Bytes both ways, 0xFF among them: the caller speaks telnet, so its 0xFF is doubled too.
  serial->data.clear();
  caller.Send(Bytes({'h', 'i', kIac, kIac, '!'}));
  ASSERT_TRUE(serial->WaitForText(Bytes({'h', 'i', kIac, '!'}))) << serial->data;
  serial->Write(Bytes({'y', 'o', kIac}));
  ASSERT_TRUE(caller.WaitFor(Bytes({'y', 'o', kIac, kIac}))) << caller.received;

  // The switch hands over: its connection closes with DTR up, the next program connects and
  // finds the carrier and what the caller typed in between.
  serial.reset();
  caller.Send("in between");
  serial = std::make_unique<ComPortClient>(dir / "COM1");
  ASSERT_TRUE(serial->Connected());
  serial->Open();
  ASSERT_TRUE(serial->WaitFor([&] {
    return serial->Dcd() && Contains(serial->data, "in between");
  })) << modem.Log();
  serial->Write("still here");
  ASSERT_TRUE(caller.WaitFor("still here"));

  caller.Close();
  ASSERT_TRUE(serial->WaitFor([&] {
    return Contains(serial->data, "\r\nNO CARRIER\r\n") && !serial->Dcd();
  })) << modem.Log();

  auto status = modem.Wait(SIGTERM);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_FALSE(fs::exists(dir / "COM1"));
}

TEST(TwmodemEndToEnd, ScriptedCallsAndDtrHangUp) {
  TempDir dir;
  ModemProcess modem(dir, {"--line", "2", "--tcp-port", "0", "--carrier-wait", "1"});
  ASSERT_TRUE(modem.Serving(dir / "COM2")) << modem.Log();
  ComPortClient serial(dir / "COM2");
  serial.Open();
  serial.Write("ATE0\r");
  ASSERT_TRUE(serial.WaitForText("OK\r\n"));

  modem.Script("data 2400/ARQ Welcome\\r\\n");
  ASSERT_TRUE(serial.WaitForText("\r\nRING\r\n")) << modem.Log();
  serial.Write("ATA\r");
  ASSERT_TRUE(serial.WaitForText("\r\nCONNECT 2400/ARQ\r\nWelcome\r\n")) << serial.data;
  ASSERT_TRUE(serial.WaitFor([&] { return serial.Dcd(); }));

  serial.data.clear();
  serial.SetControl(kDtrOff);  // the switch hangs up
  ASSERT_TRUE(serial.WaitFor([&] {
    return Contains(serial.data, "NO CARRIER") && !serial.Dcd();
  })) << modem.Log();

  // A voice call: answered, it never brings a carrier, and S7 later it is over.
  serial.SetControl(kDtrOn);
  serial.data.clear();
  modem.Script("voice");
  ASSERT_TRUE(serial.WaitForText("\r\nRING\r\n"));
  serial.Write("ATA\r");
  ASSERT_TRUE(serial.WaitForText("\r\nNO CARRIER\r\n")) << modem.Log();
  EXPECT_FALSE(serial.Dcd());

  modem.Script("quit");
  auto status = modem.Wait();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_FALSE(fs::exists(dir / "COM2"));
}

// Until the modem's log shows one of the texts.
// A caller while no switch listens hears BUSY; a serial client that comes after it, or after
// a call ended in the hand-over gap, hears nothing of it: no RING to answer, no NO CARRIER,
// no bytes of a call that is gone.
TEST(TwmodemEndToEnd, NothingOfAGoneCallerIsHeldForTheNextClient) {
  TempDir dir;
  int port = FreeTcpPort();
  ModemProcess modem(dir, {"-t", std::to_string(port)});
  ASSERT_TRUE(modem.Serving(dir / "COM1")) << modem.Log();
  // Serving's own look at the socket was a client for a moment: it must be gone.
  ASSERT_TRUE(LogShows(modem, {"serial client broke off", "serial client disconnected"}))
      << modem.Log();
  {
    TcpCaller caller(port);
    ASSERT_TRUE(caller.WaitFor("BUSY\r\n")) << modem.Log();
    EXPECT_TRUE(LogShows(modem, {"line busy"})) << modem.Log();
  }
  {
    ComPortClient serial(dir / "COM1");
    serial.Open();
    serial.Write("AT\r");
    ASSERT_TRUE(serial.WaitForText("OK\r\n")) << modem.Log();
    EXPECT_FALSE(Contains(serial.data, "RING")) << serial.data;
    EXPECT_FALSE(Contains(serial.data, "NO CARRIER")) << serial.data;
  }

  // Now a call is answered and handed over; the caller talks and hangs up in the gap.
  auto serial = std::make_unique<ComPortClient>(dir / "COM1");
  serial->Open();
  serial->Write("AT\r");
  ASSERT_TRUE(serial->WaitForText("OK\r\n")) << modem.Log();
  auto caller = std::make_unique<TcpCaller>(port);
  ASSERT_TRUE(serial->WaitForText("RING")) << modem.Log();
  serial->Write("ATA\r");
  ASSERT_TRUE(serial->WaitForText("CONNECT 2400")) << serial->data;
  serial.reset();
  caller->Send("words for nobody");
  ASSERT_TRUE(LogShows(modem, {"serial client disconnected"})) << modem.Log();
  caller.reset();
  ASSERT_TRUE(LogShows(modem, {"held bytes dropped"})) << modem.Log();
  serial = std::make_unique<ComPortClient>(dir / "COM1");
  serial->Open();
  serial->Write("AT\r");
  ASSERT_TRUE(serial->WaitForText("OK\r\n")) << modem.Log();
  EXPECT_EQ(serial->data, "AT\r\r\nOK\r\n");
  EXPECT_FALSE(serial->Dcd());
}

// A telnet caller hears the modem's offers at once, before the line even rings; a second
// caller while the line is busy hears BUSY. Callers from the network when bound so.
TEST(TwmodemEndToEnd, TelnetCallerGetsCharacterModeOffers) {
  TempDir dir;
  int port = FreeTcpPort();
  ModemProcess modem(dir, {"-t", std::to_string(port), "--bind", "0.0.0.0"});
  ASSERT_TRUE(modem.Serving(dir / "COM1")) << modem.Log();
  EXPECT_TRUE(LogShows(modem, {"warning: callers from the network"})) << modem.Log();
  ComPortClient serial(dir / "COM1");  // a switch listens: the line is free
  serial.Open();
  // Serving's probe was a client too: only an answer proves this one is the line's client.
  serial.Write("AT\r");
  ASSERT_TRUE(serial.WaitForText("OK\r\n")) << modem.Log();
  TcpCaller caller(port);
  ASSERT_TRUE(caller.Connected());
  const std::string offers = Bytes({kIac, kWill, 1, kIac, kWill, 3, kIac, kDo, 3});
  ASSERT_TRUE(caller.WaitFor(offers)) << caller.received;
  EXPECT_EQ(caller.received.substr(0, offers.size()), offers);
  TcpCaller second(port);  // offered the same, until he hears the line is busy
  ASSERT_TRUE(second.WaitFor("BUSY\r\n")) << second.received;
  EXPECT_EQ(second.received, offers + "BUSY\r\n");
}

// With room for two callers, the second waits its turn and rings once the first is gone; a
// third hears BUSY, and one who gives up waiting leaves the queue.
TEST(TwmodemEndToEnd, CallersBeyondTheLineWaitTheirTurn) {
  TempDir dir;
  int port = FreeTcpPort();
  ModemProcess modem(dir, {"-t", std::to_string(port), "--raw-tcp", "-n", "2"});
  ASSERT_TRUE(modem.Serving(dir / "COM1")) << modem.Log();
  ComPortClient serial(dir / "COM1");
  serial.Open();
  serial.Write("ATE0\r");
  ASSERT_TRUE(serial.WaitForText("OK\r\n")) << modem.Log();

  auto first = std::make_unique<TcpCaller>(port);
  ASSERT_TRUE(serial.WaitForText("RING")) << modem.Log();
  {
    TcpCaller quitter(port);
    ASSERT_TRUE(LogShows(modem, {"(1 waiting)"})) << modem.Log();
  }
  ASSERT_TRUE(LogShows(modem, {"hung up while waiting"})) << modem.Log();
  TcpCaller second(port);
  ASSERT_TRUE(LogShows(modem, {"(1 waiting)"})) << modem.Log();
  TcpCaller third(port);
  ASSERT_TRUE(third.WaitFor("BUSY\r\n")) << third.received;

  serial.data.clear();
  first.reset();
  ASSERT_TRUE(serial.WaitForText("RING")) << modem.Log();
  serial.Write("ATA\r");
  ASSERT_TRUE(serial.WaitForText("CONNECT 2400")) << serial.data;
  serial.Write("your turn");
  ASSERT_TRUE(second.WaitFor("your turn")) << second.received;
  EXPECT_TRUE(second.received.find("BUSY") == std::string::npos);
}

// A hunt group: each TCP caller rings the first line, in the order given, whose switch
// listens and which is not in a call, a line whose switch is away is skipped, and when none
// is free the caller hears BUSY. Each line's modem is its own (caller ID on one only); script
// commands name their line; the log names the line.
TEST(TwmodemEndToEnd, AHuntGroupRingsTheFirstFreeLine) {
  TempDir dir;
  int port = FreeTcpPort();
  ModemProcess modem(dir, {"-l", "COM1", "-l", "COM2", "-l", "COM3", "-t", std::to_string(port),
                           "--raw-tcp"});
  ASSERT_TRUE(modem.Serving(dir / "COM3")) << modem.Log();
  ComPortClient two(dir / "COM2"), three(dir / "COM3");  // COM1's switch is away
  two.Open();
  three.Open();
  two.Write("ATE0+VCID=1\r");
  three.Write("ATE0\r");
  ASSERT_TRUE(two.WaitForText("OK\r\n") && three.WaitForText("OK\r\n")) << modem.Log();
  two.data.clear();
  three.data.clear();

  TcpCaller first(port);
  ASSERT_TRUE(two.WaitForText("RING\r\n\r\nDATE = ")) << modem.Log();
  EXPECT_TRUE(two.WaitForText("NMBR = 127.0.0.1:")) << two.data;
  EXPECT_TRUE(LogShows(modem, {"COM2: TCP caller 127.0.0.1:"})) << modem.Log();

  TcpCaller second(port);
  ASSERT_TRUE(three.WaitForText("\r\nRING\r\n")) << modem.Log();
  TcpCaller third(port);  // COM1 has no switch: nobody is free
  ASSERT_TRUE(third.WaitFor("BUSY\r\n")) << third.received;
  EXPECT_EQ(three.data.find("NMBR"), std::string::npos) << "caller ID is off on COM3";

  // Each line answers its own caller; a script command names its line.
  two.Write("ATA\r");
  three.Write("ATA\r");
  ASSERT_TRUE(two.WaitForText("CONNECT 2400") && three.WaitForText("CONNECT 2400"));
  two.Write("to the first");
  three.Write("to the second");
  ASSERT_TRUE(first.WaitFor("to the first")) << first.received;
  ASSERT_TRUE(second.WaitFor("to the second")) << second.received;
  EXPECT_EQ(first.received.find("to the second"), std::string::npos);
  modem.Script("hangup @3");
  ASSERT_TRUE(three.WaitForText("NO CARRIER")) << modem.Log();
  EXPECT_TRUE(LogShows(modem, {"COM3: TCP caller 127.0.0.1:"})) << modem.Log();
  modem.Script("ring @4");
  EXPECT_TRUE(LogShows(modem, {"error: no line @4"})) << modem.Log();
  EXPECT_EQ(two.data.find("NO CARRIER"), std::string::npos);

  // COM3 is free again once its switch has said it waits for calls: the next caller rings
  // there, not on the away COM1.
  three.Write("ATE0\r");
  ASSERT_TRUE(three.WaitForText("OK\r\n")) << modem.Log();
  three.data.clear();
  TcpCaller fourth(port);
  ASSERT_TRUE(three.WaitForText("\r\nRING\r\n")) << modem.Log();
}

// A caller that reads slower than the serial client writes loses nothing: the client is
// asked to pause (FLOWCONTROL-SUSPEND) and to go on (-RESUME) once the caller has caught up,
// and one that writes on regardless is held back by its socket.
TEST(TwmodemEndToEnd, ASlowCallerLosesNothing) {
  TempDir dir;
  int port = FreeTcpPort();
  ModemProcess modem(dir, {"-t", std::to_string(port), "--raw-tcp"});
  ASSERT_TRUE(modem.Serving(dir / "COM1")) << modem.Log();
  ComPortClient serial(dir / "COM1");
  serial.Open();
  serial.Write("ATE0\r");
  ASSERT_TRUE(serial.WaitForText("OK\r\n")) << modem.Log();
  TcpCaller caller(port, 4096);
  ASSERT_TRUE(serial.WaitForText("RING")) << modem.Log();
  serial.Write("ATA\r");
  ASSERT_TRUE(serial.WaitForText("CONNECT 2400")) << serial.data;

  std::string sent;
  for (int i = 0; sent.size() < 2 * 1024 * 1024; ++i) sent += static_cast<char>((i * 7) % 256);
  std::string got;
  std::thread reader([&] {
    usleep(500 * 1000);  // not reading at first
    for (auto until = Clock::now() + std::chrono::seconds(20); got.size() < sent.size();) {
      if (!ReadSome(caller.Fd(), got, until)) break;
    }
  });
  serial.Write(sent);
  reader.join();
  ASSERT_EQ(got.size(), sent.size()) << modem.Log();
  EXPECT_TRUE(got == sent);
  EXPECT_FALSE(Contains(modem.Log(), "dropped")) << modem.Log();
  ASSERT_TRUE(serial.WaitFor([&] {
    auto has = [&](int code) {
      return std::find(serial.serverCommands.begin(), serial.serverCommands.end(),
                       Bytes({static_cast<unsigned char>(code)})) != serial.serverCommands.end();
    };
    return has(108) && has(109);
  })) << modem.Log();
}

TEST(TwmodemEndToEnd, RefusesABindAddressThatIsNoAddress) {
  TempDir dir;
  ModemProcess modem(dir, {"-q", "-t", "2323", "-b", "localhost"});
  auto status = modem.Wait();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);
  EXPECT_TRUE(Contains(modem.Log(), "not an IP address")) << modem.Log();
}

TEST(TwmodemEndToEnd, ClearsAStaleSocketButNotALiveOne) {
  TempDir dir;
  {
    // A socket file left behind by a modem that died.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, (dir / "COM1").c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
  }
  ModemProcess first(dir, {"-t", "0"});
  ASSERT_TRUE(first.Serving(dir / "COM1")) << first.Log();

  ModemProcess second(dir, {"-t", "0", "-q"});
  auto status = second.Wait();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);
  EXPECT_TRUE(Contains(second.Log(), "another modem")) << second.Log();
  EXPECT_TRUE(first.Serving(dir / "COM1"));  // the first one still has its line
}

// The port a modem started with -t auto wrote to its port file; 0 when it wrote none.
// -t auto takes a port the system picks and tells it in the log and the port file; the
// file is replaced through a rename, so a link planted at its name is not followed, and it
// goes when the modem ends.
TEST(TwmodemEndToEnd, AutoPortIsWrittenToThePortFile) {
  TempDir dir;
  { std::ofstream(dir / "victim") << "keep me\n"; }
  fs::create_symlink(dir / "victim", dir / "modem.port");
  ModemProcess modem(dir, {"-t", "auto", "--port-file", "modem.port"});
  const int port = PortFrom(dir / "modem.port");
  ASSERT_GT(port, 0) << modem.Log();
  EXPECT_FALSE(fs::is_symlink(dir / "modem.port"));
  // The log line may come a moment after the file.
  const std::string told = "port " + std::to_string(port) + ";";
  EXPECT_TRUE(LogShows(modem, {told.c_str()})) << modem.Log();
  std::ifstream victim(dir / "victim");
  std::string text;
  std::getline(victim, text);
  EXPECT_EQ(text, "keep me");
  TcpCaller caller(port);
  EXPECT_TRUE(caller.Connected());
  ASSERT_TRUE(modem.Wait(SIGTERM));
  EXPECT_FALSE(fs::exists(dir / "modem.port"));
}

// A second serial client while the holder is connected hears who holds the line, in one
// exact text line before any telnet, and is closed; one that connects the moment the
// holder has closed its end (a switch handing its call over) takes the line instead.
TEST(TwmodemEndToEnd, ASecondSerialClientHearsWhoHoldsTheLine) {
  TempDir dir;
  ModemProcess modem(dir, {"-t", "0"});
  ASSERT_TRUE(modem.Serving(dir / "COM1")) << modem.Log();
  auto holder = std::make_unique<ComPortClient>(dir / "COM1");
  holder->Open();
  holder->Write("AT\r");
  ASSERT_TRUE(holder->WaitForText("OK\r\n")) << modem.Log();

  std::string name;
  std::getline(std::ifstream("/proc/self/comm"), name);
  int second = ConnectUnix(dir / "COM1");
  ASSERT_GE(second, 0);
  std::string heard;
  for (auto until = Clock::now() + kPatience; ReadSome(second, heard, until);) {}
  close(second);
  EXPECT_EQ(heard, "BUSY: the line is held by " + std::to_string(getpid()) + " (" + name +
                       ")\r\n");
  holder->Write("AT\r");
  EXPECT_TRUE(holder->WaitForText("OK\r\nAT\r\r\nOK\r\n")) << "the holder keeps the line";

  for (int i = 0; i < 20; ++i) {
    holder.reset();
    holder = std::make_unique<ComPortClient>(dir / "COM1");
    holder->Open();
    holder->Write("AT\r");
    ASSERT_TRUE(holder->WaitForText("OK\r\n")) << "hand-over " << i << ": " << modem.Log();
    EXPECT_FALSE(Contains(holder->data, "BUSY")) << holder->data;
  }
}

// A sanitizer build holds freed memory back for a while (its quarantine), which would read
// as growth in a bound on a process's memory; while this lives, a modem started holds none,
// so that what it keeps is what it retains. A plain build ignores the setting.
class NoSanitizerQuarantine {
 public:
  NoSanitizerQuarantine() {
    const char* was = std::getenv("ASAN_OPTIONS");
    if (was) saved_ = was;
    const std::string now = saved_ ? *saved_ + ":quarantine_size_mb=0" : "quarantine_size_mb=0";
    setenv("ASAN_OPTIONS", now.c_str(), 1);
  }
  ~NoSanitizerQuarantine() {
    if (saved_) setenv("ASAN_OPTIONS", saved_->c_str(), 1); else unsetenv("ASAN_OPTIONS");
  }
  NoSanitizerQuarantine(const NoSanitizerQuarantine&) = delete;
  NoSanitizerQuarantine& operator=(const NoSanitizerQuarantine&) = delete;

 private:
  std::optional<std::string> saved_;
};

// Opens count connections to port at once, without waiting for any, and closes them all.
void ConnectAndCloseFlood(int port, int count) {
  std::vector<int> fds;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < count; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) break;
    connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fds.push_back(fd);
  }
  for (int fd : fds) close(fd);
}

// Who rings: a caller who answers the telnet offers, at once; one who answers nothing
// (nc), once he has stayed connected 300 ms; one who leaves before either leaves nothing
// on the line. Then 5000 connections opened and closed in bursts ring nothing, cost the
// modem little memory, and a real caller during and after the flood is answered.
// A serial client that suspends the modem's output (FLOWCONTROL-SUSPEND) and never reads:
// the caller's bytes wait in the modem only up to its bound, and then the caller is not
// read (his own connection fills and holds him back), as for a client that does not read
// at all.
TEST(TwmodemEndToEnd, ASuspendedSerialClientHoldsTheCallerBack) {
  TempDir dir;
  int port = FreeTcpPort();
  ModemProcess modem(dir, {"-t", std::to_string(port), "--raw-tcp"});
  ASSERT_TRUE(modem.Serving(dir / "COM1")) << modem.Log();
  ComPortClient serial(dir / "COM1");
  serial.Open();
  serial.Write("ATE0\r");
  ASSERT_TRUE(serial.WaitForText("OK\r\n")) << modem.Log();
  TcpCaller caller(port);
  ASSERT_TRUE(serial.WaitForText("RING")) << modem.Log();
  serial.Write("ATA\r");
  ASSERT_TRUE(serial.WaitForText("CONNECT 2400")) << serial.data;
  const std::string suspend = Bytes({kIac, kSb, kComPortOption, kFlowControlSuspend, kIac, kSe});
  ASSERT_EQ(write(serial.Fd(), suspend.data(), suspend.size()),
            static_cast<ssize_t>(suspend.size()));
  // A question after it: its answer comes once the suspend is in force.
  const std::size_t answers = serial.serverCommands.size();
  serial.SetControl(0);
  ASSERT_TRUE(serial.WaitFor([&] {
    return std::any_of(serial.serverCommands.begin() + static_cast<long>(answers),
                       serial.serverCommands.end(), [](const std::string& c) {
                         return static_cast<unsigned char>(c[0]) == ServerCode(kSetControl);
                       });
  })) << modem.Log();
  const long before = RssKiB(modem.Pid());

  // The caller sends until his connection takes no more for a while (or 64 MB went).
  fcntl(caller.Fd(), F_SETFL, O_NONBLOCK);
  std::string block(64 * 1024, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 13 % 251);
  std::size_t sent = 0;
  for (auto quietSince = Clock::now(); sent < 64u * 1024 * 1024 &&
                                       Clock::now() - quietSince < milliseconds(500);) {
    const ssize_t n = write(caller.Fd(), block.data(), block.size());
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      quietSince = Clock::now();
    } else {
      usleep(1000);
    }
  }
  const long after = RssKiB(modem.Pid());
  EXPECT_LT(sent, 64u * 1024 * 1024) << "the caller was never held back";
  EXPECT_LT(after, before + 16 * 1024) << "the modem grew from " << before << " to " << after
                                       << " KiB holding the caller's bytes";
}

TEST(TwmodemEndToEnd, OnlyCallersWhoStayOrAnswerRing) {
  TempDir dir;
  const NoSanitizerQuarantine memoryAsRetained;
  ModemProcess modem(dir, {"-t", "auto", "--port-file", "port"});
  ASSERT_TRUE(modem.Serving(dir / "COM1")) << modem.Log();
  const int port = PortFrom(dir / "port");
  ASSERT_GT(port, 0) << modem.Log();
  ComPortClient serial(dir / "COM1");
  serial.Open();
  serial.Write("ATE0\r");
  ASSERT_TRUE(serial.WaitForText("OK\r\n")) << modem.Log();
  // One call on the line: answered, greeted, hung up by the switch; the line listens again.
  auto takeCall = [&](TcpCaller& caller) {
    const auto start = Clock::now();
    if (!serial.WaitForText("RING")) return false;
    EXPECT_EQ(serial.data, "\r\nRING\r\n") << "one ring, of this caller's";
    serial.Write("ATA\r");
    if (!serial.WaitForText("CONNECT 2400")) return false;
    serial.Write("welcome");
    const bool greeted = caller.WaitFor("welcome");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    serial.SetControl(kDtrOff);
    serial.WaitForText("NO CARRIER");
    serial.SetControl(kDtrOn);
    serial.data.clear();
    serial.Write("ATE0\r");
    const bool reset = serial.WaitForText("OK\r\n");
    serial.data.clear();
    return greeted && reset;
  };
  serial.data.clear();

  {
    TcpCaller quitter(port);
    usleep(100 * 1000);
  }
  TcpCaller telnet(port);
  telnet.Send(Bytes({kIac, kDo, kEcho, kIac, kDo, kSuppressGoAhead}));
  const auto before = Clock::now();
  ASSERT_TRUE(serial.WaitForText("RING")) << modem.Log();
  EXPECT_LT(Clock::now() - before, milliseconds(250)) << "an answer qualifies at once";
  ASSERT_TRUE(takeCall(telnet)) << modem.Log();

  // The modem counts the 300 ms from its accept, which comes after the connect: a RING
  // heard sooner than 300 ms after dialling came too soon, however slow this machine is.
  const auto dialled = Clock::now();
  TcpCaller nc(port);
  ASSERT_TRUE(serial.WaitForText("RING")) << modem.Log();
  EXPECT_GE(Clock::now() - dialled, milliseconds(300)) << "the one who stays rang before 300 ms";
  ASSERT_TRUE(takeCall(nc)) << modem.Log();
  const long baseline = RssKiB(modem.Pid());

  // Ten bursts at least, and on while the call is not yet answered (a slow machine), up to
  // a hundred.
  Clock::time_point floodEnd;
  std::atomic<bool> answered{false};
  std::thread flood([port, &floodEnd, &answered] {
    for (int burst = 0; burst < 10 || (!answered && burst < 100); ++burst) {
      ConnectAndCloseFlood(port, 500);
      usleep(60 * 1000);
    }
    floodEnd = Clock::now();
  });
  usleep(100 * 1000);
  TcpCaller during(port);
  const bool duringAnswered = takeCall(during);
  const auto answeredAt = Clock::now();
  answered = true;
  flood.join();
  EXPECT_LT(answeredAt, floodEnd) << "answered while the flood went on";
  const long after = RssKiB(modem.Pid());
  EXPECT_TRUE(duringAnswered) << modem.Log();
  TcpCaller last(port);
  EXPECT_TRUE(takeCall(last)) << modem.Log();
  usleep(400 * 1000);
  EXPECT_FALSE(Contains(serial.data, "RING")) << "the flood rang nothing";
  // Keeping what the flood sent or a record per connection would cost tens of megabytes; the
  // bound is half the modem's own footprint, so it scales with the build (a sanitizer's
  // footprint is five times a plain one's).
  EXPECT_LT(after - baseline, baseline / 2) << "RSS went from " << baseline << " to " << after;
  EXPECT_EQ(Count(modem.Log(), " rings"), 4u) << modem.Log().substr(0, 4000);
}

// The call limit: an address that has started its calls this minute hears BUSY at once,
// before any offer; loopback callers only with --limit-loopback.
TEST(TwmodemEndToEnd, AnAddressOverItsLimitHearsBusy) {
  TempDir dir;
  ModemProcess modem(dir, {"-t", "auto", "--port-file", "port", "-m", "2",
                           "--limit-loopback", "-n", "4"});
  const int port = PortFrom(dir / "port");
  ASSERT_GT(port, 0) << modem.Log();
  TcpCaller first(port), second(port), third(port);
  ASSERT_TRUE(third.WaitFor("BUSY\r\n")) << modem.Log();
  EXPECT_EQ(third.received, "BUSY\r\n");
  EXPECT_TRUE(LogShows(modem, {"has started 2 calls this minute"})) << modem.Log();
  usleep(400 * 1000);
  EXPECT_TRUE(LogShows(modem, {"waits for a line (2 waiting)"})) << modem.Log();
}

// A line rings only while its switch listens: a fresh client that has said nothing is
// passed over for the next line, and a caller with room to wait rings as soon as a line's
// switch speaks.
TEST(TwmodemEndToEnd, ACallerRingsOnlyALineWhoseSwitchListens) {
  TempDir dir;
  ModemProcess modem(dir, {"-l", "1", "-l", "2", "-t", "auto", "--port-file", "port",
                           "--raw-tcp", "-n", "2"});
  ASSERT_TRUE(modem.Serving(dir / "COM2")) << modem.Log();
  const int port = PortFrom(dir / "port");
  ASSERT_GT(port, 0);
  ComPortClient one(dir / "COM1"), two(dir / "COM2");
  one.Open();
  two.Open();
  two.Write("AT\r");
  ASSERT_TRUE(two.WaitForText("OK\r\n")) << modem.Log();
  ASSERT_TRUE(LogShows(modem, {"COM1: DTR on"}));

  TcpCaller first(port);  // COM1's client is silent: COM2 rings
  ASSERT_TRUE(two.WaitForText("RING")) << modem.Log();
  TcpCaller second(port);
  ASSERT_TRUE(LogShows(modem, {"(1 waiting)"})) << modem.Log();
  EXPECT_FALSE(Contains(one.data, "RING"));
  one.Write("AT\r");
  ASSERT_TRUE(one.WaitForText("OK\r\n\r\nRING\r\n")) << one.data << modem.Log();

  // COM1's switch goes away while the second caller rings there (killed, or ended on an
  // error): he is rung on the next line that listens, not left ringing on a line nobody
  // holds. COM2 is free again, and listening, once its own caller has hung up.
  first.Close();
  ASSERT_TRUE(LogShows(modem, {"hung up"})) << modem.Log();
  two.data.clear();
  two.Write("AT\r");
  ASSERT_TRUE(two.WaitForText("OK\r\n")) << modem.Log();
  two.data.clear();
  one.Close();
  ASSERT_TRUE(two.WaitForText("RING")) << modem.Log();
  EXPECT_TRUE(LogShows(modem, {"rings no more here"})) << modem.Log();
  two.Write("ATA\r");
  ASSERT_TRUE(two.WaitForText("CONNECT")) << modem.Log();
  two.Write("hello");
  EXPECT_TRUE(second.WaitFor("hello")) << modem.Log();
}

}  // namespace


namespace {

// The command line's new words: a script file (run, then the modem ends on its quit), and
// the mistakes, each refused with its own words and status.
TEST(TwmodemEndToEnd, ScriptFilesAndCommandLineMistakes) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* said;
  };
  const Case cases[] = {
      {{"-t", "0", "calls.txt"}, 0, "script: quit"},
      {{"-t", "0", "missing.txt"}, 1, "missing.txt: No such file or directory"},
      {{"-t", "0", "calls.txt", "more"}, 2, "unexpected argument: more"},
      {{"-t", "0", "--port-file", "port"}, 2, "--port-file needs a TCP port"},
      {{"-t", "nine"}, 2, "twmodem: -t: \"nine\" is not a port"},
      {{"--calls-a-minute=-1"}, 2, "twmodem: --calls-a-minute: \"-1\" is not a number of calls"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    { std::ofstream(dir / "calls.txt") << "# a call, then the end\nring\nquit\n"; }
    ModemProcess modem(dir, c.args);
    auto status = modem.Wait();
    ASSERT_TRUE(status) << c.said;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.status) << c.said;
    EXPECT_TRUE(Contains(modem.Log(), c.said)) << modem.Log();
  }
}

}  // namespace
