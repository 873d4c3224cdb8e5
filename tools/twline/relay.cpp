#include "tools/twline/relay.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tools/twline/byte_queue.h"
#include "tools/twline/line_inbox.h"
#include "tools/twline/nullmodem_codec.h"
#include "tools/twline/options.h"

namespace tw::twline {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A line that tells its news (NewsFd) is looked at when it does; one that cannot is looked
// at this often, so a dropped carrier or a failed line is acted on within this either way.
constexpr int kCarrierPollMs = 100;
// While a line with no descriptor to wait on cannot take more, the wait before the next try.
constexpr int kLineFullPollMs = 2;
// How much of the program's output is read ahead of the line, and handed to it at once.
constexpr std::size_t kReadSize = 16 * 1024;
// While the command's last output comes in: how often the loop looks again.
constexpr int kLastOutputPollMs = 20;
// After the command has ended, a process left behind may keep the pseudo-terminal's slave
// open, so its end never reads as the end: it is given up on once it has said nothing for
// this long while twline was ready to read.
constexpr auto kLastOutputQuiet = 200ms;
// A session that outlives its SIGTERM: SIGKILL after this.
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
    hasCommand_ = child_.pid > 0;
    Reap();  // a command that ended while twline waited for its connection
    if (NullModem()) line_.OnBreak([this] { inbox_.PutBreak(); });
    line_.StartBlocks([this](const std::uint8_t* bytes, std::size_t n) { inbox_.Put(bytes, n); });
    if (NullModem()) toPty_ = ByteQueue(NullModemEncoder::CallStart());
    WatchLine();
    while (!ended_ && !hungUp_ && !farHungUp_) Step(-1);
    if (hungUp_ && !Tcp()) {
      WaitAfterHangUp();
    } else if (ended_) {
      FinishOutput();
      CloseMaster();
    } else if (!hungUp_) {
      // The BBS's last words before it hung up: an emulator may send its DTR's fall ahead
      // of the data written before it.
      FinishOutput();
      lastWordsIn_ = true;
    }
    inbox_.Close();
    NoticeFailure();  // a failed line has nothing to hang up
    if (!options_.keepDtr && !end_.lineLost) {
      for (auto until = Clock::now() + ClosingWait();
           !line_.OutputDrained() && Clock::now() < until && !stopNow_;) {
        std::this_thread::sleep_for(10ms);  // no descriptor tells when the wire is empty
        TakeStopSignals();
      }
      line_.DropDtr();
      std::this_thread::sleep_for(kDtrDropTime);
      line_.RaiseDtrRts();  // as the next program expects to find it
    }
    // TCP: the line is hung up; the emulator's command may still be finishing its work.
    if (!ended_) WaitAfterHangUp();
    CloseMaster();
    // Reception stops before the inbox goes: the line's reader must not outlive it.
    line_.Close();
    end_.commandStatus = StatusCode(status_);
    if (!hasCommand_ && signalled_) end_.commandStatus = 128 + signalled_;
    end_.farHungUp = farHungUp_;
    end_.status = end_.lineLost ? kExitLine : end_.commandStatus;
    return end_;
  }

 private:
  // One round of the loop, waiting at most timeoutMs (-1: as long as it takes) for
  // something to do: input from either side, room where output waits, a signal, news from
  // the line.
  void Step(int timeoutMs) {
    const bool lineFull = !toLine_.empty();
    const int newsFd = line_.NewsFd();
    // Room on the line is waited for on its descriptor; a far end's pause ends with news.
    const int writableFd = lineFull ? line_.WritableFd() : -1;
    pollfd fds[5] = {
        {child_.master,
         static_cast<short>((lineFull ? 0 : POLLIN) | (toPty_.empty() ? 0 : POLLOUT)), 0},
        {toPty_.size() < kReadSize * 4 ? inbox_.WakeFd() : -1, POLLIN, 0},
        {options_.signalFd, POLLIN, 0},
        {newsFd, POLLIN, 0},
        {writableFd, POLLOUT, 0},
    };
    if (child_.master < 0) fds[0].fd = -1;
    if (newsFd < 0 && (timeoutMs < 0 || timeoutMs > kCarrierPollMs)) timeoutMs = kCarrierPollMs;
    if (lineFull && writableFd < 0 && newsFd < 0) timeoutMs = kLineFullPollMs;
    if (poll(fds, 5, timeoutMs) < 0 && errno != EINTR) {
      ended_ = true;
      return;
    }
    if (fds[2].revents) ReadSignals();
    if (fds[1].revents) TakeFromLine();
    if (child_.master >= 0) {
      WritePty();
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) ReadPty();
    }
    SendToLine();
    if (newsFd < 0 || fds[3].revents) {
      line_.TakeNews();
      WatchLine();
    }
  }

  void ReadSignals() {
    signalfd_siginfo info{};
    while (read(options_.signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      if (info.ssi_signo == SIGCHLD) {
        Reap();
        continue;
      }
      stopNow_ = stopNow_ || ended_ || !hasCommand_;  // no waiting on for the line: hang up now
      if (child_.pid > 0) {
        kill(-child_.pid, static_cast<int>(info.ssi_signo));  // twline's end is the session's
      } else if (!hasCommand_) {
        signalled_ = static_cast<int>(info.ssi_signo);  // nobody to pass it to: hang up
        farHungUp_ = true;
        TellCarrierLost();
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
    // A pseudo-terminal hands over a few KiB a read: what more waits is read at once, so the
    // line gets it in one block and the loop polls once for all of it.
    std::size_t got = 0;
    ssize_t n = 0;
    while (got < sizeof buffer && (n = read(child_.master, buffer + got, sizeof buffer - got)) > 0)
      got += static_cast<std::size_t>(n);
    if (got > 0 && !hungUp_ && !lastWordsIn_) {  // once the call is over the words go nowhere
      heardFromProgram_ = true;
      const std::string_view bytes(buffer, got);
      if (NullModem()) FromEmulator(bytes);
      else toLine_.append(bytes);
    }
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      ptyClosed_ = true;  // every slave descriptor is closed (EIO): no more output
      if (Tcp() && !hungUp_) farHungUp_ = true;  // the emulator closed its end
      CloseMaster();
    }
  }

  // The emulator's null-modem stream: data for the line, and what its DOS side did.
  void FromEmulator(std::string_view bytes) {
    std::string& line = toLine_.Back();  // breakAt is a place in it
    const NullModemEvents events = decoder_.Decode(bytes, line);
    if (events.breakStarted) {
      // After the data that came before it.
      const std::string after = line.substr(events.breakAt);
      line.resize(events.breakAt);
      FlushToLine();
      line_.SendBreak();
      toLine_ += after;
    }
    if (events.dtrFell) {
      // As a modem does when its DTR drops: the call goes, and so does the carrier.
      farHungUp_ = true;
      TellCarrierLost();
    }
  }

  // Bytes from the line, as the program side takes them.
  void TakeFromLine() {
    if (!NullModem() && !LineDone()) {
      inbox_.TakeAll(toPty_.Back());
      return;
    }
    std::string bytes;
    std::vector<std::size_t> breaks;
    inbox_.TakeAll(bytes, &breaks);
    if (!LineDone()) NullModemEncoder::Data(bytes, breaks, toPty_.Back());
  }

  void WritePty() {
    while (!toPty_.empty()) {
      const ssize_t n = write(child_.master, toPty_.data(), toPty_.size());
      if (n > 0) {
        toPty_.Drop(static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (n < 0 && errno != EAGAIN) toPty_.clear();  // nobody left to read it
        return;
      }
    }
  }

  void SendToLine() {
    if (hungUp_) toLine_.clear();
    while (!toLine_.empty()) {
      const std::size_t sent = line_.SendBlock(
          reinterpret_cast<const std::uint8_t*>(toLine_.data()), toLine_.size());
      if (sent == 0) return;
      toLine_.Drop(sent);
      lineTookAt_ = Clock::now();
    }
  }

  // The line's failure is the backend's to find; once failed it reads as no carrier.
  void WatchLine() {
    if (LineDone()) return;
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
  // An emulator across TCP has no terminal: it is told the carrier went, or, when bytes pass
  // raw, its connection is closed.
  void HangUp() {
    hungUp_ = true;
    toLine_.clear();
    if (NullModem()) {
      TellCarrierLost();
    } else {
      CloseMaster();
    }
  }

  void TellCarrierLost() {
    if (!NullModem()) return;
    toPty_ += NullModemEncoder::CarrierLost();
    WritePty();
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
    const auto grace = std::chrono::milliseconds(options_.hangUpWaitMs);
    int sent = 0;
    while (!ended_ && hasCommand_) {
      const auto waited = Clock::now() - start;
      if (sent == 0 && waited >= grace) {
        kill(-child_.pid, SIGTERM);
        sent = 1;
      } else if (sent == 1 && waited >= grace + kHangUpGrace) {
        kill(-child_.pid, SIGKILL);
        sent = 2;
      }
      Step(kCarrierPollMs);
    }
  }

  // The command has ended, or the emulator hung up: what it wrote last still goes to the
  // caller, all of it, as a serial port keeps a closing program's output until it has gone
  // out. Its side is read until it reads as the end (every slave descriptor closed, the
  // connection closed); a process left behind that holds it open is given up on once it has
  // said nothing for kLastOutputQuiet while twline was ready to read, or once it has been
  // read for the closing wait (it may never stop). What was read goes to the line for as
  // long as the line takes it; a line that takes nothing for the closing wait (a caller who
  // stopped reading) is hung up on, and what it did not take is dropped.
  void FinishOutput() {
    Clock::duration readyFor{}, quietFor{};
    lineTookAt_ = Clock::now();
    while (child_.master >= 0 && !ptyClosed_ && quietFor < kLastOutputQuiet &&
           readyFor < ClosingWait() && !LineStuck() && !stopNow_ && !NoticeFailure()) {
      const bool ready = toLine_.empty();
      const auto before = Clock::now();
      heardFromProgram_ = false;
      Step(kLastOutputPollMs);
      if (!ready) continue;
      readyFor += Clock::now() - before;
      quietFor = heardFromProgram_ ? Clock::duration{} : quietFor + (Clock::now() - before);
    }
    FlushToLine();
  }

  void FlushToLine() {
    lineTookAt_ = Clock::now();
    while (!toLine_.empty() && !LineStuck() && !stopNow_) {
      SendToLine();
      if (toLine_.empty()) break;
      pollfd fds[3] = {{line_.WritableFd(), POLLOUT, 0},
                       {line_.NewsFd(), POLLIN, 0},
                       {options_.signalFd, POLLIN, 0}};
      poll(fds, 3, fds[0].fd < 0 && fds[1].fd < 0 ? kLineFullPollMs : kCarrierPollMs);
      if (fds[1].revents) line_.TakeNews();
      if (fds[2].revents) ReadSignals();
      if (NoticeFailure()) break;
    }
    if (!toLine_.empty() && LineStuck()) {
      std::fprintf(stderr,
                   "twline: the line took nothing for %g s: hanging up, %zu bytes not sent\n",
                   options_.closingWaitMs / 1000.0, toLine_.size());
    }
  }

  // The closing wait: how long the line may take nothing of the program's last output.
  Clock::duration ClosingWait() const { return std::chrono::milliseconds(options_.closingWaitMs); }
  bool LineStuck() const {
    return !toLine_.empty() && Clock::now() - lineTookAt_ >= ClosingWait();
  }

  // While twline waits for the wire to empty: an exit signal ends the wait.
  void TakeStopSignals() {
    pollfd p{options_.signalFd, POLLIN, 0};
    if (p.fd >= 0 && poll(&p, 1, 0) > 0) ReadSignals();
  }

  bool Tcp() const { return options_.side != ProgramSide::Pty; }
  bool NullModem() const { return options_.side == ProgramSide::TcpNullModem; }
  // Once the call is hung up, from either end, no byte crosses between line and program.
  bool LineDone() const { return hungUp_ || farHungUp_; }

  LineBackend& line_;
  PtyChild& child_;
  RelayOptions options_;
  LineInbox inbox_;
  ByteQueue toPty_;
  ByteQueue toLine_;
  bool ended_ = false;
  bool hungUp_ = false;
  bool ptyClosed_ = false;
  bool carrierSeen_ = false;
  bool hasCommand_ = false;
  bool farHungUp_ = false;   // the program's side hung up (TCP only)
  bool lastWordsIn_ = false; // and what it said before that has gone to the line
  int signalled_ = 0;        // an exit signal that came with no command to pass it to
  bool stopNow_ = false;     // an exit signal after the command's end: no more waiting
  bool heardFromProgram_ = false;  // the program's side gave bytes since this was cleared
  Clock::time_point lineTookAt_{};  // when the line last took bytes
  int status_ = 0;
  NullModemDecoder decoder_;
  RelayEnd end_;
};

}  // namespace

RelayEnd RunRelay(LineBackend& line, PtyChild& child, const RelayOptions& options) {
  Relay relay(line, child, options);
  return relay.Run();
}

}  // namespace tw::twline
