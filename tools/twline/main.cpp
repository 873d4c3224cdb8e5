// twline: hands a serial line to any terminal program. The line is opened as the switch
// opens COMn (a tty, or a unix socket speaking RFC 2217; the same locks), the program runs
// on a pseudo-terminal of its own, and the relay carries bytes between the two until the
// program ends, the carrier drops or the line fails. This is how a BBS, a door or lrzsz runs
// on a virtual or remote line, where there is no tty to open.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/linux/line_target.h"
#include "tarnwick_version.h"
#include "tools/twline/options.h"
#include "tools/twline/pty_child.h"
#include "tools/twline/relay.h"

namespace {

using namespace tw::twline;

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

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  switch (ParseOptions(argc, argv, options, &error)) {
    case ParseOutcome::Help:
      std::fputs(Usage(), stdout);
      return 0;
    case ParseOutcome::Version:
      std::printf("twline %s\n", tw::kTarnwickVersion);
      return 0;
    case ParseOutcome::Error:
      std::fprintf(stderr, "twline: %s\n%s", error.c_str(), Usage());
      return kExitUsage;
    case ParseOutcome::Run:
      break;
  }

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
  auto line = tw::linux_platform::OpenLineTarget(target, &error);
  if (!line) {
    // A socket's server takes one client at a time and keeps the next one waiting unanswered.
    if (target.kind == tw::linux_platform::LineTarget::Kind::UnixSocket &&
        error.find("no answer") != std::string::npos) {
      error += "; another program may have the line";
    }
    return Fail("cannot open the line: " + error, kExitLine);
  }

  PtyChild child;
  int execErrno = 0;
  if (!StartOnPty(options.command, &child, &execErrno, &error)) {
    line->Close();
    return Fail(error, execErrno == ENOENT ? kExitNotFound : execErrno ? kExitCannotRun
                                                                       : kExitLine);
  }
  const RelayEnd end = RunRelay(*line, child, {options.keepDtr, signalFd, options.carrierFromReports});
  close(signalFd);
  if (end.lineLost) {
    std::string why = "the line " + target.path + " was lost";
    if (!end.lossReason.empty()) why += ": " + end.lossReason;
    if (end.hungUp) why += "; " + options.command[0] + " got SIGHUP";
    Fail(why, end.status);
  }
  return end.status;
}
