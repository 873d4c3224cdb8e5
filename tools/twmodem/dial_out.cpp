#include "tools/twmodem/dial_out.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "tools/twmodem/dte_rates.h"
#include "tools/twmodem/log.h"
#include "tools/twmodem/read_some.h"
#include "tools/twmodem/stop_signals.h"

namespace tw::twmodem {

namespace {

constexpr std::size_t kReadSize = 4096;
// Either side is read only while what it sends the other still fits well in its buffer, so
// a slow reader holds the fast writer back and no byte is dropped on the way.
constexpr std::size_t kReadWhileBelow = 64 * 1024;
constexpr int kDteAbsentPollMs = 250;  // also how often a call looks for a DTR drop

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A link left by an earlier run of ours points into /dev/pts; anything else at the path is
// somebody's file and stays.
bool StaleLink(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  struct stat st{};
  return std::strncmp(target, "/dev/pts/", 9) == 0 && stat(path.c_str(), &st) != 0;
}

}  // namespace

DialOutHost::DialOutHost(DialOutOptions options)
    : options_(std::move(options)), modem_(options_.carrierWait, true) {}

DialOutHost::~DialOutHost() { Shutdown(); }

bool DialOutHost::Start(std::string* why) {
  if (!options_.phonebookPath.empty() && !phonebook_.Load(options_.phonebookPath, why))
    return false;
  if (options_.dteRate && !DteSpeedOf(options_.dteRate)) {
    *why = "no such DTE rate: " + std::to_string(options_.dteRate);
    return false;
  }
  signalFd_ = OpenStopSignals(why);
  if (signalFd_ < 0) return false;

  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  char slaveName[128] = "";
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
      ptsname_r(master_, slaveName, sizeof slaveName) != 0) {
    *why = Errno("pseudo-terminal");
    return false;
  }
  // The line starts raw, as a serial port at the locked rate would; the DTE sets its own.
  const int slave = open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    *why = Errno(slaveName);
    return false;
  }
  termios tio{};
  tcgetattr(slave, &tio);
  cfmakeraw(&tio);
  if (const auto speed = DteSpeedOf(options_.dteRate)) {
    cfsetispeed(&tio, *speed);
    cfsetospeed(&tio, *speed);
  }
  tcsetattr(slave, TCSANOW, &tio);
  lineSpeed_ = cfgetospeed(&tio);
  close(slave);
  slaveName_ = slaveName;

  if (StaleLink(options_.path)) unlink(options_.path.c_str());
  if (symlink(slaveName, options_.path.c_str()) != 0) {
    *why = Errno(options_.path.c_str());
    return false;
  }
  linked_ = true;
  if (options_.rate.empty())
    options_.rate = options_.dteRate ? std::to_string(options_.dteRate) : "2400";
  Log("dialling out from %s (%s)%s%s; CONNECT %s; S7=%u; %s", options_.path.c_str(), slaveName,
      options_.dteRate ? ", DTE locked at " : "",
      options_.dteRate ? std::to_string(options_.dteRate).c_str() : "", options_.rate.c_str(),
      options_.carrierWait, options_.allowRemote ? "any address" : "this machine only");
  return true;
}

void DialOutHost::Run() {
  while (!quit_) Poll();
  Shutdown();
}

void DialOutHost::Poll() {
  pollfd fds[3];
  nfds_t n = 0;
  fds[n++] = {signalFd_, POLLIN, 0};
  const nfds_t masterAt = dteOpen_ ? n++ : 3;
  if (dteOpen_) {
    short events = toDte_.empty() ? 0 : POLLOUT;
    if (toFarEnd_.Size() < kReadWhileBelow) events |= POLLIN;
    fds[masterAt] = {master_, events, 0};
  }
  nfds_t farAt = 3;
  if (farEnd_ >= 0) {
    farAt = n++;
    short events = connecting_ ? POLLOUT : toDte_.size() < kReadWhileBelow ? POLLIN : 0;
    if (!toFarEnd_.Empty()) events |= POLLOUT;
    fds[farAt] = {farEnd_, events, 0};
  }
  // Nothing tells the master that the DTE set 0 baud (dropped DTR): during a call the
  // line's speed is looked at four times a second.
  const LineState state = modem_.State();
  const bool inCall = state == LineState::Online || state == LineState::OnlineCommand ||
                      state == LineState::Dialing;
  int timeout = dteOpen_ && !inCall ? -1 : kDteAbsentPollMs;
  if (const auto deadline = modem_.NextDeadline()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - ModemClock::now());
    const int ms = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
    timeout = timeout < 0 ? ms : std::min(timeout, ms);
  }
  if (poll(fds, n, timeout) < 0 && errno != EINTR) {
    Log("poll: %s", std::strerror(errno));
    quit_ = true;
    return;
  }
  Time now = ModemClock::now();
  if (fds[0].revents & POLLIN) {
    if (const auto signo = TakeStopSignal(signalFd_)) Log("signal %u: stopping", *signo);
    quit_ = true;
    return;
  }
  if (!dteOpen_) {
    // Is a program on the line now? The master stops reading as hung up once one is.
    pollfd probe{master_, POLLIN, 0};
    if (poll(&probe, 1, 0) >= 0 && !(probe.revents & POLLHUP)) {
      dteOpen_ = true;
      Log("a program opened the line");
      RaiseDtrOnOpen();
    }
  } else if (fds[masterAt].revents & (POLLIN | POLLHUP | POLLERR)) {
    ReadDte(now);
  }
  if (dteOpen_) CheckDtr(now);
  if (farAt < 3 && farEnd_ >= 0) {
    if (connecting_ && (fds[farAt].revents & (POLLOUT | POLLERR | POLLHUP))) FinishConnect(now);
    else if (!connecting_ && (fds[farAt].revents & (POLLIN | POLLHUP | POLLERR))) ReadFarEnd(now);
  }
  modem_.Tick(now);
  Apply(now);
  if (dteOpen_ && !toDte_.empty()) {
    const ssize_t w = write(master_, toDte_.data(), toDte_.size());
    if (w > 0) toDte_.erase(0, static_cast<std::size_t>(w));
  }
  if (farEnd_ >= 0 && !connecting_ && !toFarEnd_.Flush(farEnd_)) {
    if (modem_.State() == LineState::Dialing) modem_.Dialled(ResultCode::NoCarrier, {}, now);
    else modem_.CallerGone(now);
    EndCall("the far end's connection broke");
    Apply(now);
  }
}

void DialOutHost::ReadDte(Time now) {
  char buf[kReadSize];
  const ReadResult got = ReadSome(master_, buf);
  if (got.kind == ReadResult::Kind::Data) {
    modem_.FromDte(got.data, now);
    return;
  }
  if (got.kind == ReadResult::Kind::Nothing) return;
  // The last program closed the pseudo-terminal: as a DTE dropping DTR, it hangs up. What it
  // left unread stays in the pseudo-terminal for the next one to open it, as no serial port
  // keeps it: a NO CARRIER from this call would end the next program's dial.
  dteOpen_ = false;
  toDte_.clear();
  DiscardUnread();
  Log("the program closed the line");
  modem_.SetDtr(false, now);
  lastDtr_ = false;
}

// The pseudo-terminal keeps what its last program left unread; a flush from the master's
// side does not reach it, so the line is opened here and its input flushed.
void DialOutHost::DiscardUnread() {
  const int slave = open(slaveName_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) return;
  tcflush(slave, TCIFLUSH);
  close(slave);
}

// Opening a serial port raises DTR. A program that hung up by setting 0 baud and ended
// leaves the line so; the next one gets the line's own rate back.
void DialOutHost::RaiseDtrOnOpen() {
  termios tio{};
  if (tcgetattr(master_, &tio) != 0 || cfgetospeed(&tio) != B0) return;
  cfsetispeed(&tio, lineSpeed_);
  cfsetospeed(&tio, lineSpeed_);
  tcsetattr(master_, TCSANOW, &tio);
}

// A DTE drops DTR by setting its line to 0 baud; the modem sees the pseudo-terminal's speed.
void DialOutHost::CheckDtr(Time now) {
  termios tio{};
  if (tcgetattr(master_, &tio) != 0) return;
  const bool dtr = cfgetospeed(&tio) != B0;
  if (dtr == lastDtr_) return;
  lastDtr_ = dtr;
  modem_.SetDtr(dtr, now);
}

void DialOutHost::PlaceCall(const std::string& dialled, Time now) {
  const auto target = phonebook_.Resolve(dialled);
  if (!target) {
    Log("dialled \"%s\": no such number", dialled.c_str());
    modem_.Dialled(ResultCode::NoCarrier, {}, now);
    return;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(target->port);
  if (getaddrinfo(target->host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
    Log("dialled \"%s\": no such host %s", dialled.c_str(), target->host.c_str());
    modem_.Dialled(ResultCode::NoCarrier, {}, now);
    return;
  }
  char host[NI_MAXHOST] = "?";
  getnameinfo(found->ai_addr, found->ai_addrlen, host, sizeof host, nullptr, 0, NI_NUMERICHOST);
  farName_ = (found->ai_family == AF_INET6 ? "[" + std::string(host) + "]" : std::string(host)) +
             ":" + port;
  if (!options_.allowRemote && !IsLoopback(host)) {
    Log("dialled \"%s\": %s is not this machine; not dialled without --allow-remote",
        dialled.c_str(), farName_.c_str());
    freeaddrinfo(found);
    modem_.Dialled(ResultCode::NoCarrier, {}, now);
    return;
  }
  farEnd_ = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int rc = farEnd_ < 0 ? -1 : connect(farEnd_, found->ai_addr, found->ai_addrlen);
  const int err = errno;
  freeaddrinfo(found);
  Log("dialling %s for \"%s\"", farName_.c_str(), dialled.c_str());
  call_.emplace(!options_.rawTcp, options_.answerOnConnect);
  connecting_ = true;
  if (rc == 0 || err == EINPROGRESS) return;  // FinishConnect takes it from here
  errno = err;
  FinishConnect(now);
}

void DialOutHost::FinishConnect(Time now) {
  int err = errno;
  if (farEnd_ >= 0) {
    socklen_t len = sizeof err;
    if (getsockopt(farEnd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  }
  connecting_ = false;
  if (err != 0) {
    Log("%s: %s", farName_.c_str(), std::strerror(err));
    EndCall(nullptr);
    // Nobody listening is a telephone nobody picks up; anything else never got through.
    modem_.Dialled(err == ECONNREFUSED ? ResultCode::NoAnswer : ResultCode::NoCarrier, {}, now);
    return;
  }
  Log("%s: connected, waiting for it to answer", farName_.c_str());
  toFarEnd_.Append(call_->Connected());
  if (call_->Answered()) modem_.Dialled(ResultCode::Connect, options_.rate, now);
}

void DialOutHost::ReadFarEnd(Time now) {
  char buf[kReadSize];
  const ReadResult got = ReadSome(farEnd_, buf);
  if (got.kind == ReadResult::Kind::Nothing) return;
  if (got.kind == ReadResult::Kind::Data) {
    std::string reply;
    const bool before = call_->Answered();
    const std::string data = call_->Receive(got.data, reply);
    toFarEnd_.Append(reply);
    if (!before && call_->Answered()) {
      Log("%s answered", farName_.c_str());
      modem_.Dialled(ResultCode::Connect, options_.rate, now);
    }
    if (!data.empty()) modem_.FromCaller(data, now);
    return;
  }
  if (modem_.State() == LineState::Dialing) {
    const bool busy = call_->SaidBusy();
    EndCall(busy ? "the far end is busy" : "the far end hung up before answering");
    modem_.Dialled(busy ? ResultCode::Busy : ResultCode::NoCarrier, {}, now);
    return;
  }
  EndCall("the far end hung up");
  modem_.CallerGone(now);
}

void DialOutHost::EndCall(const char* why) {
  if (why && farEnd_ >= 0) Log("%s: %s", farName_.c_str(), why);
  CloseFd(farEnd_);
  call_.reset();
  toFarEnd_.Clear();
  connecting_ = false;
}

void DialOutHost::Apply(Time now) {
  ModemOutput out = modem_.TakeOutput();
  for (const std::string& note : out.notes) Log("%s", note.c_str());
  if (dteOpen_) toDte_ += out.toDte;
  if (!out.toCaller.empty() && call_ && farEnd_ >= 0) toFarEnd_.Append(call_->Send(out.toCaller));
  if (out.dropCaller) EndCall("hung up");
  if (out.dial) {
    PlaceCall(*out.dial, now);
    Apply(now);  // a call that failed at once has its result to tell
  }
}

void DialOutHost::Shutdown() {
  EndCall(nullptr);
  if (linked_) unlink(options_.path.c_str());
  linked_ = false;
  CloseFd(master_);
  CloseFd(signalFd_);
}

}  // namespace tw::twmodem
