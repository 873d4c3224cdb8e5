#include "tools/twline/relay.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "tools/twline/line_inbox.h"
#include "tools/twline/options.h"

namespace tw::twline {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often DCD and the line's health are looked at: a dropped carrier or a failed line is
// acted on within this.
constexpr int kCarrierPollMs = 100;
// While the line cannot take a byte, the wait before the next try.
constexpr int kLineFullPollMs = 2;
// How much of the program's output is read ahead of the line.
constexpr std::size_t kReadSize = 4096;
// After the command has ended, how long its last output may take to reach the
// pseudo-terminal's master side (a grandchild may keep the slave open), and to leave the line.
constexpr auto kLastOutputWait = 200ms;
constexpr auto kDrainLimit = 2s;
// A session that outlives its hang-up: SIGTERM after this, SIGKILL after twice this.
constexpr auto kHangUpGrace = 5s;
constexpr auto kDtrDropTime = 1s;

int StatusCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

class Relay {
 public:
  Relay(LineBackend& line, PtyChild& child, const RelayOptions& options)
      : line_(line), child_(child), options_(options) {}

  RelayEnd Run() {
    line_.Start([this](std::uint8_t b) { inbox_.Put(b); });
    while (!ended_ && !hungUp_) Step(kCarrierPollMs);
    if (hungUp_) {
      WaitAfterHangUp();
    } else {
      FinishOutput();
      CloseMaster();
    }
    inbox_.Close();
    NoticeFailure();  // a failed line has nothing to hang up
    if (!options_.keepDtr && !end_.lineLost) {
      for (auto until = Clock::now() + kDrainLimit;
           !line_.OutputDrained() && Clock::now() < until;) {
        std::this_thread::sleep_for(10ms);
      }
      line_.DropDtr();
      std::this_thread::sleep_for(kDtrDropTime);
      line_.RaiseDtrRts();  // as the next program expects to find it
    }
    // Reception stops before the inbox goes: the line's reader must not outlive it.
    line_.Close();
    end_.commandStatus = StatusCode(status_);
    end_.status = end_.lineLost ? kExitLine : end_.commandStatus;
    return end_;
  }

 private:
  // One round of the loop, waiting at most timeoutMs for something to do.
  void Step(int timeoutMs) {
    const bool lineFull = !toLine_.empty();
    pollfd fds[3] = {
        {child_.master,
         static_cast<short>((lineFull ? 0 : POLLIN) | (toPty_.empty() ? 0 : POLLOUT)), 0},
        {toPty_.size() < kReadSize * 4 ? inbox_.WakeFd() : -1, POLLIN, 0},
        {options_.signalFd, POLLIN, 0},
    };
    if (child_.master < 0) fds[0].fd = -1;
    if (poll(fds, 3, lineFull ? kLineFullPollMs : timeoutMs) < 0 && errno != EINTR) {
      ended_ = true;
      return;
    }
    if (fds[2].revents) ReadSignals();
    if (fds[1].revents) inbox_.TakeAll(toPty_);
    if (child_.master >= 0) {
      WritePty();
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) ReadPty();
    }
    SendToLine();
    WatchLine();
  }

  void ReadSignals() {
    signalfd_siginfo info{};
    while (read(options_.signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      if (info.ssi_signo == SIGCHLD) {
        Reap();
      } else if (child_.pid > 0) {
        kill(-child_.pid, static_cast<int>(info.ssi_signo));  // twline's end is the session's
      }
    }
  }

  void Reap() {
    int status = 0;
    if (child_.pid > 0 && waitpid(child_.pid, &status, WNOHANG) == child_.pid) {
      status_ = status;
      child_.pid = -1;
      ended_ = true;
      // Held only for the command's life: once the last program on the terminal lets it go,
      // the master reads as the end (EIO) and its last output is known to be in.
      ReleaseSlave();
    }
  }

  void ReadPty() {
    char buffer[kReadSize];
    const ssize_t n = read(child_.master, buffer, sizeof buffer);
    if (n > 0) {
      toLine_.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      ptyClosed_ = true;  // every slave descriptor is closed (EIO): no more output
      CloseMaster();
    }
  }

  void WritePty() {
    while (!toPty_.empty()) {
      const ssize_t n = write(child_.master, toPty_.data(), toPty_.size());
      if (n > 0) {
        toPty_.erase(0, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (n < 0 && errno != EAGAIN) toPty_.clear();  // nobody left to read it
        return;
      }
    }
  }

  void SendToLine() {
    std::size_t sent = 0;
    while (sent < toLine_.size() && line_.TransmitterEmpty()) {
      line_.Send(static_cast<std::uint8_t>(toLine_[sent++]));
    }
    toLine_.erase(0, sent);
  }

  // The line's failure is the backend's to find; once failed it reads as no carrier.
  void WatchLine() {
    if (hungUp_) return;
    if (NoticeFailure()) {
      end_.hungUp = !ended_;
      HangUp();
      return;
    }
    // Nothing tells the modem's NO CARRIER from the caller's data here: only the line's own
    // end, found above, ends the call.
    if (options_.ignoreDcd) return;
    const bool dcd = line_.Lines().dcd;
    if (dcd) carrierSeen_ = true;
    if (carrierSeen_ && !dcd) HangUp();
  }

  bool NoticeFailure() {
    if (!end_.lineLost && line_.Failed()) {
      end_.lineLost = true;
      end_.lossReason = line_.FailureReason();
    }
    return end_.lineLost;
  }

  // What a modem's carrier loss does to a tty without CLOCAL: the terminal is hung up, and
  // the session leader gets SIGHUP (and SIGCONT); its foreground group gets SIGHUP when it
  // ends. Closing the master side makes the kernel do exactly that.
  void HangUp() {
    hungUp_ = true;
    toLine_.clear();
    CloseMaster();
  }

  // The master first: its close is what hangs the terminal up.
  void CloseMaster() {
    if (child_.master >= 0) close(child_.master);
    child_.master = -1;
    ReleaseSlave();
  }

  void ReleaseSlave() {
    if (child_.slave >= 0) close(child_.slave);
    child_.slave = -1;
  }

  void WaitAfterHangUp() {
    const auto start = Clock::now();
    int sent = 0;
    while (!ended_) {
      const auto waited = Clock::now() - start;
      if (sent == 0 && waited >= kHangUpGrace) {
        kill(-child_.pid, SIGTERM);
        sent = 1;
      } else if (sent == 1 && waited >= 2 * kHangUpGrace) {
        kill(-child_.pid, SIGKILL);
        sent = 2;
      }
      Step(kCarrierPollMs);
    }
  }

  // The command has ended: what it wrote last still goes to the caller.
  void FinishOutput() {
    auto quietSince = Clock::now();
    const auto limit = quietSince + kDrainLimit;  // a left-behind process may never be quiet
    while (child_.master >= 0 && !ptyClosed_ && Clock::now() - quietSince < kLastOutputWait &&
           Clock::now() < limit) {
      const std::size_t before = toLine_.size();
      Step(kLineFullPollMs * 10);
      if (toLine_.size() != before) quietSince = Clock::now();
    }
    for (auto until = Clock::now() + kDrainLimit; !toLine_.empty() && Clock::now() < until;) {
      SendToLine();
      if (!toLine_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(kLineFullPollMs));
    }
  }

  LineBackend& line_;
  PtyChild& child_;
  RelayOptions options_;
  LineInbox inbox_;
  std::string toPty_;
  std::string toLine_;
  bool ended_ = false;
  bool hungUp_ = false;
  bool ptyClosed_ = false;
  bool carrierSeen_ = false;
  int status_ = 0;
  RelayEnd end_;
};

}  // namespace

RelayEnd RunRelay(LineBackend& line, PtyChild& child, const RelayOptions& options) {
  Relay relay(line, child, options);
  return relay.Run();
}

}  // namespace tw::twline
