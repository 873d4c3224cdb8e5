// twline's relay on the real line backends: a megabyte of every byte value from the far end
// of the line goes through the relay to a program that sends it straight back, and must come
// back whole and in order, on a tty (a pseudo-terminal's slave, its master the far end) and
// over RFC 2217 (a unix socket, twmodem's server on the far end). The far end runs in a
// process of its own. The line is wrapped to count what the relay asks of it: the blocks it
// sends and the blocks the reader hands over, so a relay that went back to a byte at a time
// (a system call a byte) fails here, whatever the machine's speed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "platform/linux/line_backends.h"
#include "platform/linux/tty_line.h"
#include "tests/support/temp_dir.h"
#include "tools/twline/pty_child.h"
#include "tools/twline/relay.h"
#include "tools/twmodem/rfc2217_server.h"

namespace tw::twline {
namespace {

constexpr std::size_t kBurst = 1 << 20;
// What a megabyte may cost at most each way: a block a kilobyte on average. A byte at a time
// is a thousand times more.
constexpr std::size_t kMostCallsPerMiB = 1024;

std::string Burst() {
  std::string bytes(kBurst, '\0');
  std::mt19937 random(25);
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

// The real line, with the calls that move data counted.
class CountingLine : public LineBackend {
 public:
  explicit CountingLine(std::unique_ptr<LineBackend> line) : line_(std::move(line)) {}

  void Start(ReceiveHandler handler) override { line_->Start(std::move(handler)); }
  void StartBlocks(BlockHandler handler) override {
    line_->StartBlocks([this, handler = std::move(handler)](const std::uint8_t* b, std::size_t n) {
      ++blocksIn;
      handler(b, n);
    });
  }
  void RaiseDtrRts() override { line_->RaiseDtrRts(); }
  void DropDtr() override { line_->DropDtr(); }
  bool TransmitterEmpty() override { return line_->TransmitterEmpty(); }
  void Send(std::uint8_t byte) override {
    ++sends;
    line_->Send(byte);
  }
  std::size_t SendBlock(const std::uint8_t* bytes, std::size_t n) override {
    ++sends;
    return line_->SendBlock(bytes, n);
  }
  int WritableFd() override { return line_->WritableFd(); }
  int NewsFd() override { return line_->NewsFd(); }
  void TakeNews() override { line_->TakeNews(); }
  bool OutputDrained() override { return line_->OutputDrained(); }
  ModemLines Lines() override { return line_->Lines(); }
  void Close() override { line_->Close(); }
  bool Failed() override { return line_->Failed(); }
  std::string FailureReason() override { return line_->FailureReason(); }

  std::atomic<std::size_t> blocksIn{0};
  std::size_t sends = 0;

 private:
  std::unique_ptr<LineBackend> line_;
};

// Writes what it can of out and reads what has come into in, both non-blocking, until done
// says so or 20 s pass; false when the descriptor failed or time ran out.
bool Shuttle(int fd, std::string& out, const std::function<bool(std::string_view)>& take,
             const std::function<bool()>& done) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < until) {
    pollfd p{fd, static_cast<short>(POLLIN | (out.empty() ? 0 : POLLOUT)), 0};
    if (poll(&p, 1, 10) < 0) return false;
    if (p.revents & POLLOUT) {
      const ssize_t n = write(fd, out.data(), out.size());
      if (n > 0) out.erase(0, static_cast<std::size_t>(n));
    }
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[65536];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) return done();
      if (!take(std::string_view(buffer, static_cast<std::size_t>(n)))) return false;
    }
  }
  return done();
}

// The far end on fd, in this (child) process: waits for the program's R, sends the burst,
// and takes it back. Exits 0 when it came back whole and in order.
[[noreturn]] void EchoFarEnd(int fd, const std::function<std::string(std::string_view)>& data,
                             const std::function<std::string(std::string_view)>& wire) {
  const std::string burst = Burst();
  std::string back, out;
  bool ready = false;
  const bool ok = Shuttle(
      fd, out,
      [&](std::string_view received) {
        out += wire({});  // whatever the protocol owes the other side
        std::string got = data(received);
        out += wire({});
        if (!ready && !got.empty()) {
          if (got[0] != 'R') return false;
          ready = true;
          got.erase(0, 1);
          out += wire(burst);
        }
        back += got;
        return back.size() <= burst.size();
      },
      [&] { return back.size() == burst.size(); });
  // Then until the relay lets the line go, so it never sees the far end leave first.
  for (int waited = 0; waited < 10 * 100; ++waited) {
    pollfd p{fd, POLLIN, 0};
    char buffer[4096];
    if (poll(&p, 1, 10) > 0 && read(fd, buffer, sizeof buffer) <= 0) break;
  }
  _exit(ok && back == burst ? 0 : 1);
}

class BurstTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGCHLD);
    sigprocmask(SIG_BLOCK, &mask, &oldMask_);
    signalFd_ = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
    ASSERT_GE(signalFd_, 0);
  }
  void TearDown() override {
    if (farEnd_ > 0) {
      kill(farEnd_, SIGKILL);
      waitpid(farEnd_, nullptr, 0);
    }
    close(signalFd_);
    sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
  }

  // The program on twline's pseudo-terminal: raw, it says R and sends back what it reads.
  void Relay(CountingLine& line) {
    PtyChild child;
    int execErrno = 0;
    std::string why;
    const std::string script = "stty raw -echo && printf R && exec head -c " +
                               std::to_string(kBurst);
    ASSERT_TRUE(StartOnPty({"sh", "-c", script}, &child, &execErrno, &why)) << why;
    // twline's SIGCHLD goes to the relay's signalfd; the far end's is reaped below.
    const RelayEnd end = RunRelay(line, child, {true, signalFd_});
    EXPECT_EQ(end.status, 0);
    EXPECT_FALSE(end.lineLost) << end.lossReason;
  }

  void ExpectFarEndGotItBack() {
    int status = -1;
    ASSERT_EQ(waitpid(farEnd_, &status, 0), farEnd_);
    farEnd_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the burst did not come back whole and in order";
  }

  void ExpectFewCalls(const CountingLine& line) {
    EXPECT_LE(line.sends, kMostCallsPerMiB);
    EXPECT_LE(line.blocksIn.load(), kMostCallsPerMiB);
  }

  int signalFd_ = -1;
  sigset_t oldMask_{};
  pid_t farEnd_ = -1;
};

TEST_F(BurstTest, AMegabyteEachWayOnATty) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  // The far end first, so it holds no copy of the line's descriptor: the line's close is
  // what it waits for.
  farEnd_ = fork();
  ASSERT_GE(farEnd_, 0);
  const auto same = [](std::string_view bytes) { return std::string(bytes); };
  if (farEnd_ == 0) EchoFarEnd(master, same, same);
  close(master);
  test::TempDir locks;
  std::string why;
  auto tty = linux_platform::OpenTtyLineLockedIn(slave, {locks.Path()}, &why, nullptr);
  ASSERT_TRUE(tty) << why;
  CountingLine line(std::move(tty));
  Relay(line);
  ExpectFarEndGotItBack();
  ExpectFewCalls(line);
}

TEST_F(BurstTest, AMegabyteEachWayOverRfc2217) {
  test::TempDir dir;
  const std::string path = dir.File("COM1");
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  farEnd_ = fork();
  ASSERT_GE(farEnd_, 0);
  if (farEnd_ == 0) {
    const int fd = accept(listener, nullptr, nullptr);
    twmodem::Rfc2217Server server;
    EchoFarEnd(
        fd,
        [&server](std::string_view wire) {
          std::string data;
          for (const twmodem::ComEvent& e : server.Receive(wire))
            if (e.kind == twmodem::ComEvent::Kind::Data) data += e.text;
          return data;
        },
        [&server](std::string_view data) {
          server.SendData(data);
          return server.TakeWire();
        });
  }
  close(listener);
  std::string why;
  auto socketLine = linux_platform::OpenRfc2217Line(path, &why);
  ASSERT_TRUE(socketLine) << why;
  CountingLine line(std::move(socketLine));
  Relay(line);
  ExpectFarEndGotItBack();
  ExpectFewCalls(line);
}

}  // namespace
}  // namespace tw::twline
