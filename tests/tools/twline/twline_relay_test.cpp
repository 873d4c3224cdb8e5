// twline's relay in-process, on a line that records what is done to it: the bytes both
// ways, the hang-up when the carrier drops or the line fails, the command's exit status, and
// DTR dropped for a second after the command's last words (or kept up).
#include "tools/twline/relay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/twline/detached_child.h"
#include "tools/twline/options.h"
#include "tools/twline/pty_child.h"

namespace tw::twline {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What a program did to the line, in order: the bytes sent, and DTR changes and the close
// with their time.
class RecordingLine : public LineBackend {
 public:
  void Start(ReceiveHandler handler) override {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
  }
  void RaiseDtrRts() override { Event("dtr up"); }
  void DropDtr() override { Event("dtr down"); }
  void SendBreak() override { Event("break"); }
  void OnBreak(std::function<void()> tell) override {
    std::lock_guard<std::mutex> lock(mutex_);
    onBreak_ = std::move(tell);
  }
  bool TransmitterEmpty() override { return true; }
  void Send(std::uint8_t byte) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sent_ += static_cast<char>(byte);
  }
  // A slow line takes takeAtOnce bytes each 2 ms; one whose caller stopped reading takes
  // nothing once it has sent takeInAll.
  std::size_t SendBlock(const std::uint8_t* bytes, std::size_t n) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (takeAtOnce.load() != SIZE_MAX) {
      if (Clock::now() < nextTake_) return 0;
      nextTake_ = Clock::now() + 2ms;
    }
    n = std::min({n, takeAtOnce.load(), takeInAll.load() - std::min(takeInAll.load(), sent_.size())});
    sent_.append(reinterpret_cast<const char*>(bytes), n);
    return n;
  }
  // A failed line reads as no carrier, as the real backends do.
  ModemLines Lines() override { return {dcd.load() && !failed.load(), true}; }
  // Reception stops here, as on the real lines: a relay's handler must not outlive it, and
  // bytes typed for the next relay must wait for that one's Start.
  void Close() override {
    Event("closed");
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = nullptr;
    onBreak_ = nullptr;
  }
  bool Failed() override { return failed.load(); }
  std::string FailureReason() override { return failed.load() ? "the far end went" : ""; }

  // From the caller's side of the line, once the relay has started reception.
  void Type(const std::string& bytes) {
    ReceiveHandler handler;
    for (auto until = Clock::now() + 5s; !handler && Clock::now() < until;) {
      std::this_thread::sleep_for(1ms);
      std::lock_guard<std::mutex> lock(mutex_);
      handler = handler_;
    }
    ASSERT_TRUE(handler);
    for (char c : bytes) handler(static_cast<std::uint8_t>(c));
  }
  // A break from the caller's side, after the bytes typed before it; nothing when the relay
  // did not ask for breaks.
  void Break() {
    std::function<void()> tell;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tell = onBreak_;
    }
    if (tell) tell();
  }
  std::string Sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }
  // Until the program has sent text; false after the time.
  bool WaitSent(const std::string& text, std::chrono::milliseconds within = 5s) {
    for (auto until = Clock::now() + within; Clock::now() < until;) {
      if (Sent().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  struct Change {
    std::string what;
    std::size_t sentBefore;
    Clock::time_point at;
  };
  std::vector<Change> Changes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return changes_;
  }

  std::atomic<bool> dcd{true};
  std::atomic<bool> failed{false};
  std::atomic<std::size_t> takeAtOnce{SIZE_MAX};
  std::atomic<std::size_t> takeInAll{SIZE_MAX};

 private:
  void Event(const char* what) {
    std::lock_guard<std::mutex> lock(mutex_);
    changes_.push_back({what, sent_.size(), Clock::now()});
  }
  std::mutex mutex_;
  ReceiveHandler handler_;
  std::function<void()> onBreak_;
  std::string sent_;
  std::vector<Change> changes_;
  Clock::time_point nextTake_{};
};

class RelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGCHLD);
    sigprocmask(SIG_BLOCK, &mask, &saved_);
    signalFd_ = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
    ASSERT_GE(signalFd_, 0);
  }
  void TearDown() override {
    close(signalFd_);
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
  }

  // Runs the shell script under the relay on its own thread; the result comes from Finish.
  void Run(const std::string& script, bool keepDtr = false, bool ignoreDcd = false,
           int closingWaitMs = 30000) {
    PtyChild child;
    int execErrno = 0;
    std::string why;
    ASSERT_TRUE(StartOnPty({"sh", "-c", script}, &child, &execErrno, &why)) << why;
    pid_ = child.pid;
    relay_ = std::thread([this, child, keepDtr, ignoreDcd, closingWaitMs]() mutable {
      RelayOptions options{keepDtr, signalFd_, ignoreDcd};
      options.closingWaitMs = closingWaitMs;
      end_ = RunRelay(line_, child, options);
      ended_ = Clock::now();
      done_ = true;
    });
  }
  // twline's exit status, once the relay has ended. A relay still running after the time has
  // its command's session killed, so that the test fails instead of hanging.
  int Finish(std::chrono::milliseconds within = 20s) {
    for (auto until = Clock::now() + within; !done_ && Clock::now() < until;)
      std::this_thread::sleep_for(5ms);
    if (!done_) {
      ADD_FAILURE() << "the relay did not end within " << within.count() << " ms";
      kill(-pid_, SIGKILL);
    }
    relay_.join();
    return end_.status;
  }

  RecordingLine line_;
  int signalFd_ = -1;
  sigset_t saved_{};
  std::thread relay_;
  pid_t pid_ = -1;
  std::atomic<bool> done_{false};
  RelayEnd end_;
  Clock::time_point ended_;
};

TEST_F(RelayTest, BytesBothWaysThenDtrDropsForASecondAfterTheLastWords) {
  Run("read x; printf 'got:%s|\\377\\000\\021\\023|' \"$x\"; exit 3");
  line_.Type("hello\r");
  const int status = Finish();
  EXPECT_EQ(status, 3);
  // The terminal echoes what is typed (the program has not made it raw), and CR is NL to it.
  EXPECT_EQ(line_.Sent(), std::string("hello\r\ngot:hello|\xff\0\x11\x13|", 22));
  const auto changes = line_.Changes();
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].what, "dtr down");
  EXPECT_EQ(changes[0].sentBefore, line_.Sent().size());  // every byte out before the hang-up
  EXPECT_EQ(changes[1].what, "dtr up");
  EXPECT_GE(changes[1].at - changes[0].at, 1s);
  EXPECT_EQ(changes[2].what, "closed");  // reception stopped: the relay is done with the line
}

// "1\r\n2\r\n...": what `seq 1 N` gives on a terminal that turns NL into CR NL.
std::string Numbers(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += std::to_string(i) + "\r\n";
  return text;
}

// A program that writes and ends at once: everything it wrote goes out before DTR drops,
// however long the line takes, for as long as it takes bytes; a line that takes nothing for
// the closing wait (a caller who stopped reading) is hung up on, with what it took.
struct LastOutputCase {
  const char* name;
  int numbers;  // the program is `seq 1 numbers`
  std::size_t takeAtOnce, takeInAll;
  bool whole;
};

void PrintTo(const LastOutputCase& c, std::ostream* os) { *os << c.name; }

class LastOutputTest : public RelayTest, public ::testing::WithParamInterface<LastOutputCase> {};

TEST_P(LastOutputTest, AllGoesOutUnlessTheLineTakesNothing) {
  const LastOutputCase& c = GetParam();
  line_.takeAtOnce = c.takeAtOnce;
  line_.takeInAll = c.takeInAll;
  Run("seq 1 " + std::to_string(c.numbers), false, false, 500);
  EXPECT_EQ(Finish(60s), 0);
  const std::string all = Numbers(c.numbers);
  const auto changes = line_.Changes();
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes[0].what, "dtr down");
  const std::string expected = c.whole ? all : all.substr(0, c.takeInAll);
  EXPECT_EQ(line_.Sent().size(), expected.size());
  EXPECT_TRUE(line_.Sent() == expected);
  EXPECT_EQ(changes[0].sentBefore, expected.size());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LastOutputTest,
    ::testing::Values(
        LastOutputCase{"TakesItAllAtOnce", 20000, SIZE_MAX, SIZE_MAX, true},
        // 10 KB/s: some three seconds to drain after the program's end (its terminal and the
        // relay hold some 30 KiB), far beyond the half-second closing wait: it is the line
        // standing still that counts.
        LastOutputCase{"Slow", 8000, 20, SIZE_MAX, true},
        // What is left fits the program's terminal (some 17 KiB) and the relay, so the
        // program ends.
        LastOutputCase{"CallerStopsReading", 2500, SIZE_MAX, 5000, false}),
    [](const ::testing::TestParamInfo<LastOutputCase>& param) { return param.param.name; });

// The closing wait runs from the line's last taking, not from the program's end, and ends
// with the hang-up: a caller who stops reading has DTR dropped on him within it and a margin.
TEST_F(RelayTest, ACallerWhoStopsReadingIsHungUpAfterTheClosingWait) {
  line_.takeInAll = 1000;
  constexpr auto kClosingWait = 3s;
  Run("seq 1 2500", false, false, 3000);
  ASSERT_TRUE(line_.WaitSent(Numbers(1000).substr(0, 1000)));
  const auto stalled = Clock::now();
  EXPECT_EQ(Finish(60s), 0);
  const auto changes = line_.Changes();
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes[0].what, "dtr down");
  EXPECT_GE(changes[0].at - stalled, kClosingWait - 100ms);
  EXPECT_LT(changes[0].at - stalled, kClosingWait + 2s);
}

// XON and XOFF from the caller reach a program that left its terminal as it found it.
TEST_F(RelayTest, XonAndXoffFromTheLineAreData) {
  Run("stty -echo; read x; printf '%s' \"$x\" | od -An -tx1");
  line_.Type("a\x13" "b\x11" "c\r");
  EXPECT_EQ(Finish(), 0);
  EXPECT_NE(line_.Sent().find("61 13 62 11 63"), std::string::npos) << line_.Sent();
}

TEST_F(RelayTest, KeepDtrLeavesTheCallUp) {
  Run("echo bye", true);
  EXPECT_EQ(Finish(), 0);
  EXPECT_EQ(line_.Sent(), "bye\r\n");
  const auto changes = line_.Changes();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].what, "closed");
}

TEST_F(RelayTest, CarrierLossHangsUpTheSessionWithinASecond) {
  Run("trap 'exit 9' HUP; echo ready; while :; do sleep 0.05; done");
  ASSERT_TRUE(line_.WaitSent("ready")) << line_.Sent();
  const auto dropped = Clock::now();
  line_.dcd = false;
  EXPECT_EQ(Finish(), 9);
  // The relay's end includes the second of DTR down.
  EXPECT_LT(ended_ - dropped, 2s + 500ms);
}

// A call taken on the modem's CONNECT (--carrier connect): DCD means nothing on that line, so
// its fall hangs nobody up; the program ends the call.
TEST_F(RelayTest, WithTheCarrierFromReportsOnlyTheProgramOrTheLineEndsTheCall) {
  line_.dcd = true;
  Run("trap 'exit 9' HUP; echo ready; read x; echo \"bye $x\"", false, true);
  ASSERT_TRUE(line_.WaitSent("ready")) << line_.Sent();
  line_.dcd = false;
  std::this_thread::sleep_for(1500ms);  // past the relay's look at the carrier, several times
  EXPECT_FALSE(done_);
  line_.Type("now\r");
  EXPECT_EQ(Finish(), 0);
  EXPECT_FALSE(end_.hungUp);
  EXPECT_NE(line_.Sent().find("bye now"), std::string::npos) << line_.Sent();
}

// A line that fails (the serial server gone, the tty's device away) is lost whether a carrier
// was ever seen or not: the session is hung up, twline ends promptly with its own status for a
// lost line, and there is no DTR to drop on it.
TEST_F(RelayTest, ALineThatFailsHangsUpTheSessionWithOrWithoutACarrierSeen) {
  for (const bool carrierSeen : {false, true}) {
    SCOPED_TRACE(carrierSeen ? "carrier up before" : "carrier never seen");
    line_.dcd = carrierSeen;
    line_.failed = false;
    done_ = false;
    // Each round's own word: the first round's is still in what was sent.
    const std::string ready = carrierSeen ? "ready-2" : "ready-1";
    Run("trap 'exit 9' HUP; echo " + ready + "; while :; do sleep 0.05; done");
    ASSERT_TRUE(line_.WaitSent(ready)) << line_.Sent();
    const auto failed = Clock::now();
    line_.failed = true;
    EXPECT_EQ(Finish(3s), kExitLine);
    EXPECT_LT(ended_ - failed, 1s);
    EXPECT_EQ(end_.commandStatus, 9);  // the session had SIGHUP
    EXPECT_TRUE(end_.lineLost);
    EXPECT_TRUE(end_.hungUp);
    EXPECT_EQ(end_.lossReason, "the far end went");
    const auto changes = line_.Changes();
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().what, "closed");
    for (const auto& c : changes) EXPECT_NE(c.what, "dtr down");
  }
}

// login (under agetty) closes every descriptor of its terminal, hangs it up and opens it
// again: for that moment no process has the terminal open, which is no end of the session.
TEST_F(RelayTest, ASessionThatClosesItsTerminalAndOpensItAgainGoesOn) {
  Run("t=$(tty); exec 0<&- 1>&- 2>&-; sleep 0.3; exec 0<>\"$t\" 1>&0 2>&0; echo back; "
      "read x; echo \"got $x\"; exit 4");
  ASSERT_TRUE(line_.WaitSent("back")) << line_.Sent();
  line_.Type("more\r");
  EXPECT_EQ(Finish(), 4);
  EXPECT_NE(line_.Sent().find("got more"), std::string::npos) << line_.Sent();
}

TEST_F(RelayTest, AProgramKilledBySignalEndsWith128PlusTheSignal) {
  Run("kill -KILL $$");
  EXPECT_EQ(Finish(), 128 + SIGKILL);
}

// The program's side an emulator's serial port across a connection (a socket pair here; the
// test holds the emulator's end), with or without a command beside it.
class TcpRelayTest : public RelayTest {
 protected:
  void TearDown() override {
    if (emulator_ >= 0) close(emulator_);
    RelayTest::TearDown();
  }
  void RunTcp(ProgramSide side, const std::string& script = "", int hangUpWaitMs = 500) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    emulator_ = pair[1];
    PtyChild child;
    child.master = pair[0];
    fcntl(child.master, F_SETFL, O_NONBLOCK);
    if (!script.empty()) {
      int execErrno = 0;
      std::string why;
      ASSERT_TRUE(StartDetached({"sh", "-c", script}, &child.pid, &execErrno, &why)) << why;
    }
    pid_ = child.pid;
    RelayOptions options{false, signalFd_, false, side, hangUpWaitMs};
    relay_ = std::thread([this, child, options]() mutable {
      end_ = RunRelay(line_, child, options);
      ended_ = Clock::now();
      done_ = true;
    });
  }
  // What the emulator has received, until it holds `until` (or the end of the connection);
  // "<closed>" is appended for the latter.
  std::string Received(const std::string& until, std::chrono::milliseconds within = 5s) {
    for (auto end = Clock::now() + within;
         received_.find(until) == std::string::npos && Clock::now() < end;) {
      pollfd p{emulator_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(emulator_, buffer, sizeof buffer);
      if (n <= 0) {
        received_ += "<closed>";
        break;
      }
      received_.append(buffer, static_cast<std::size_t>(n));
    }
    return received_;
  }
  void Emulate(const std::string& bytes) {
    ASSERT_EQ(write(emulator_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  int emulator_ = -1;
  std::string received_;
};

const std::string kCallStart("\xff\x03", 2), kCarrierLost("\xff\x00", 2);

// The call starts with DSR and CTS on; FF is doubled to the emulator and undoubled from it;
// a break from the DOS side goes out on the line as one; the DOS side dropping DTR is the
// BBS hanging up: its last words reach the line before DTR drops there, and the emulator is
// told the carrier went.
TEST_F(TcpRelayTest, NullModemCarriesEveryByteAndTheDosSideDroppingDtrHangsUp) {
  RunTcp(ProgramSide::TcpNullModem);
  EXPECT_EQ(Received(kCallStart), kCallStart);
  line_.Type(std::string("a\xff\x00+++", 6));
  EXPECT_EQ(Received("+++"), kCallStart + std::string("a\xff\xff\x00+++", 7));
  Emulate(std::string("\xff\x03x\xff\xff\x00\xff\x07\xff\x03\xff\x02" "BYE\xff\x01", 17));
  EXPECT_EQ(Finish(), 0);
  EXPECT_EQ(line_.Sent(), std::string("x\xff\x00" "BYE", 6));
  const auto changes = line_.Changes();
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_EQ(changes[0].what, "break");
  EXPECT_EQ(changes[0].sentBefore, 3u);
  EXPECT_EQ(changes[1].what, "dtr down");
  EXPECT_EQ(changes[1].sentBefore, 6u);
  EXPECT_EQ(changes[3].what, "closed");
  EXPECT_NE(Received(kCallStart + "a").find(kCarrierLost), std::string::npos);
}

// An emulator that writes its last screen and closes at once: the whole of it goes out on a
// slow line (some four seconds) before DTR drops.
TEST_F(TcpRelayTest, TheEmulatorsLastWordsAllGoOutBeforeTheHangUp) {
  line_.takeAtOnce = 20;
  RunTcp(ProgramSide::TcpRaw);
  const std::string last = Numbers(7000);
  Emulate(last);
  close(emulator_);
  emulator_ = -1;
  EXPECT_EQ(Finish(60s), 0);
  EXPECT_TRUE(line_.Sent() == last) << line_.Sent().size() << " of " << last.size();
  const auto changes = line_.Changes();
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes[0].what, "dtr down");
  EXPECT_EQ(changes[0].sentBefore, last.size());
}

// A break the line receives reaches the DOS side in its place among the bytes, as a break
// and then the call's state again (a break alone would read as the carrier gone); two with
// no byte between them may arrive as one, when the DOS side had not taken the first yet.
// Raw, breaks are not asked for and the bytes pass alone.
TEST_F(TcpRelayTest, ABreakFromTheLineReachesTheDosSideInItsPlace) {
  const std::string brk("\xff\x07\xff\x03", 4);
  const std::string end("b\xff\xff\x00", 4);
  const struct {
    ProgramSide side;
    std::string told, orTold;
  } cases[] = {
      {ProgramSide::TcpNullModem, kCallStart + "a" + brk + brk + end, kCallStart + "a" + brk + end},
      {ProgramSide::TcpRaw, std::string("ab\xff\x00", 4), std::string("ab\xff\x00", 4)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    done_ = false;
    received_.clear();
    RunTcp(c.side);
    line_.Type("a");
    line_.Break();
    line_.Break();
    line_.Type(std::string("b\xff\x00", 3));
    const std::string got = Received(c.side == ProgramSide::TcpRaw ? c.told : end);
    EXPECT_TRUE(got == c.told || got == c.orTold) << got;
    close(emulator_);
    emulator_ = -1;
    EXPECT_EQ(Finish(), 0);
  }
}

// No SIGHUP for an emulator: it hears that the carrier went (or, raw, its connection
// closes), DTR drops on the line at once, and its command has its time to finish the BBS's
// work before SIGTERM.
TEST_F(TcpRelayTest, CarrierLossIsToldToTheEmulatorAndItsCommandGetsItsTime) {
  const struct {
    ProgramSide side;
    std::string told;
  } cases[] = {{ProgramSide::TcpNullModem, kCallStart + kCarrierLost},
               {ProgramSide::TcpRaw, "<closed>"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    done_ = false;
    received_.clear();
    line_.dcd = true;
    RunTcp(c.side, "trap 'exit 9' HUP; trap 'exit 7' TERM; while :; do sleep 0.05; done", 1500);
    std::this_thread::sleep_for(200ms);
    const auto dropped = Clock::now();
    line_.dcd = false;
    EXPECT_EQ(Received(c.told), c.told);
    EXPECT_EQ(Finish(), 7);
    EXPECT_GE(ended_ - dropped, 1500ms);  // SIGTERM only after the wait, not SIGHUP at once
    const auto changes = line_.Changes();
    ASSERT_GE(changes.size(), 3u);
    EXPECT_EQ(changes[changes.size() - 3].what, "dtr down");
    EXPECT_LT(changes[changes.size() - 3].at - dropped, 600ms);
    close(emulator_);
    emulator_ = -1;
  }
}

// The emulator closing its end is the BBS hanging up, at once.
TEST_F(TcpRelayTest, TheEmulatorClosingHangsUpAtOnce) {
  RunTcp(ProgramSide::TcpRaw);
  Emulate("bye");
  ASSERT_TRUE(line_.WaitSent("bye"));
  const auto closed = Clock::now();
  close(emulator_);
  emulator_ = -1;
  EXPECT_EQ(Finish(), 0);
  const auto changes = line_.Changes();
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes[0].what, "dtr down");
  EXPECT_LT(changes[0].at - closed, 600ms);
}

}  // namespace
}  // namespace tw::twline
