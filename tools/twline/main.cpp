// twline: hands a serial line to any terminal program. The line is opened as the switch
// opens COMn (a tty, or a unix socket speaking RFC 2217; the same locks), the program runs
// on a pseudo-terminal of its own, and the relay carries bytes between the two until the
// program ends, the carrier drops or the line fails. This is how a BBS, a door or lrzsz runs
// on a virtual or remote line, where there is no tty to open. With --tcp or --tcp-listen the
// program's side is an emulator's serial port across a TCP connection instead (a DOS BBS in
// an emulator), and the command, when there is one, is the emulator, run beside the line.
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/linux/line_target.h"
#include "tools/twline/call_state.h"
#include "tools/twline/detached_child.h"
#include "tools/twline/options.h"
#include "tools/twline/pty_child.h"
#include "tools/twline/relay.h"
#include "tools/twline/tcp_peer.h"

namespace {

using namespace tw::twline;

constexpr int kRefusalsLogged = 10;

// "1".."4" is COMn as the switch finds it; anything else is a path.
bool Resolve(const std::string& line, tw::linux_platform::LineTarget* target, std::string* why) {
  if (line.size() == 1 && line[0] >= '1' && line[0] <= '4') {
    return tw::linux_platform::ResolveLine(line[0] - '0', target, why);
  }
  return tw::linux_platform::ResolveLinePath(line, target, why);
}

int Fail(const std::string& why, int code) {
  std::fprintf(stderr, "twline: %s\n", why.c_str());
  return code;
}

int ExitCode(int waitStatus) {
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

// While twline waits for the emulator's connection: its command ending, or a signal to
// twline, ends the wait.
bool GiveUpWaiting(pid_t pid, int signalFd, int* signalled, std::string* why) {
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
    *why = "the command ended with " + std::to_string(ExitCode(status)) + " before it connected";
    return true;
  }
  signalfd_siginfo info{};
  while (read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (info.ssi_signo != SIGCHLD) {
      *signalled = static_cast<int>(info.ssi_signo);
      *why = "stopped by signal " + std::to_string(*signalled);
      return true;
    }
  }
  return false;
}

// The emulator's side: its command started beside the line, then the one connection, which
// must come from the command (or a process it started), or without a command from this
// user or root; any other is closed and the wait goes on. On failure the command is stopped, the caller is hung up (DTR down for a second) and the
// line let go.
bool JoinEmulator(const Options& options, tw::LineBackend& line, int signalFd, PtyChild* side,
                  int* failCode, std::string* why) {
  int listener = -1;
  if (!LoopbackOnly(options.tcp.host, why)) {
    *failCode = kExitLine;  // before the command starts: it would wait for nothing
  } else if (options.farEnd == Options::FarEnd::TcpListen &&
      (listener = ListenTcp(options.tcp, why)) < 0) {
    *failCode = kExitLine;
  } else if (!options.command.empty()) {
    int execErrno = 0;
    if (!StartDetached(options.command, &side->pid, &execErrno, why)) {
      *failCode = execErrno == ENOENT ? kExitNotFound : execErrno ? kExitCannotRun : kExitLine;
    }
  }
  int signalled = 0;
  if (!*failCode) {
    const std::chrono::milliseconds wait(options.tcpWaitMs);
    auto giveUp = [&](std::string* reason) {
      return GiveUpWaiting(side->pid, signalFd, &signalled, reason);
    };
    int refused = 0;
    auto vet = [&](int fd) {
      const PeerRule rule{side->pid, geteuid()};
      std::string who;
      if (FarEndKeepsRule(fd, rule, &who)) return true;
      // Each stranger is told of, up to a bound: one who keeps trying must not fill the log.
      if (++refused <= kRefusalsLogged) {
        const std::string whose = rule.command > 0
                                      ? "held by neither " + options.command[0] +
                                            " nor a process it started"
                                      : "of neither this user nor root";
        std::fprintf(stderr, "twline: refused a connection with %s: its far end is %s%s\n",
                     who.c_str(), whose.c_str(),
                     refused == kRefusalsLogged ? " (no more refusals are told)" : "");
      }
      return false;
    };
    side->master = listener >= 0 ? AcceptTcp(listener, wait, giveUp, vet, why)
                                 : ConnectTcpRetrying(options.tcp, wait, giveUp, vet, why);
    if (side->master < 0) *failCode = signalled ? 128 + signalled : kExitLine;
  }
  if (listener >= 0) close(listener);
  if (!*failCode) return true;
  if (side->pid > 0 && waitpid(side->pid, nullptr, WNOHANG) == 0) StopDetached(side->pid, 5000);
  side->pid = -1;
  if (!options.keepDtr) {
    line.DropDtr();
    sleep(1);
    line.RaiseDtrRts();
  }
  line.Close();
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  const tw::ProgramAnswers answers{"twline", Usage(), kExitUsage, true};
  if (const auto code = tw::AnswerOptions(ParseOptions(argc, argv, options, &error), answers, error))
    return *code;

  // Blocked before any thread starts (the line's reader inherits the mask) and read from a
  // signalfd by the relay: the child's end, and the signals that end twline, which are passed
  // on to the command's session.
  sigset_t mask;
  sigemptyset(&mask);
  for (int s : {SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&mask, s);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  const int signalFd = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
  if (signalFd < 0) return Fail(std::string("signalfd: ") + std::strerror(errno), kExitLine);
  signal(SIGPIPE, SIG_IGN);

  tw::linux_platform::LineTarget target;
  if (!Resolve(options.line, &target, &error)) return Fail(error, kExitLine);
  bool held = false;
  auto line = tw::linux_platform::OpenLineTarget(target, &error, nullptr, nullptr, &held);
  if (!line) {
    // Held: the reason names the holder (its lock, its flock, the serial server's BUSY).
    return Fail(std::string(held ? "the line is held by another program: "
                                 : "cannot open the line: ") + error, kExitLine);
  }

  PtyChild child;
  RelayOptions relay{options.keepDtr, signalFd, options.carrierFromReports};
  relay.closingWaitMs = options.closingWaitMs;
  if (options.farEnd == Options::FarEnd::Pty) {
    int execErrno = 0;
    if (!StartOnPty(options.command, &child, &execErrno, &error)) {
      line->Close();
      return Fail(error, execErrno == ENOENT ? kExitNotFound : execErrno ? kExitCannotRun
                                                                         : kExitLine);
    }
  } else {
    int code = 0;
    if (!JoinEmulator(options, *line, signalFd, &child, &code, &error)) return Fail(error, code);
    relay.side = options.nullModem ? ProgramSide::TcpNullModem : ProgramSide::TcpRaw;
    relay.hangUpWaitMs = options.hangUpWaitMs;
  }
  const bool named = options.line.size() == 1 && options.line[0] >= '1' && options.line[0] <= '4';
  CallStateFile state(named ? options.line[0] - '0' : 0, target.path);
  state.Begin();
  const RelayEnd end = RunRelay(*line, child, relay);
  close(signalFd);
  state.End(end.lineLost ? "the call ended: the line was lost" : "the call ended");
  if (end.lineLost) {
    std::string why = "the line " + target.path + " was lost";
    if (!end.lossReason.empty()) why += ": " + end.lossReason;
    if (end.hungUp && relay.side == ProgramSide::Pty) why += "; " + options.command[0] + " got SIGHUP";
    Fail(why, end.status);
  }
  return end.status;
}
