#include "tools/twmodem/modem_host.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <iterator>

#include "tools/twmodem/log.h"

namespace tw::twmodem {

namespace {

constexpr std::size_t kBacklogLimit = 64 * 1024;
constexpr std::size_t kReadSize = 4096;
constexpr int kTicksPerRound = 8;
// Flow control: the caller's outgoing buffer holds 256 KiB. Above the high mark the serial
// client is asked to pause, below the low mark to go on; above the stop mark it is not read
// (one read, escaped, still fits). The serial client's buffer and the backlog likewise stop
// the caller being read.
constexpr std::size_t kCallerOutLimit = 256 * 1024;
constexpr std::size_t kPauseAbove = 64 * 1024;
constexpr std::size_t kResumeBelow = 16 * 1024;
constexpr std::size_t kStopReadingAbove = kCallerOutLimit - 4 * kReadSize;
// The kernel's own buffer toward a caller, kept modem-sized: with the megabytes it would
// grow to, a flood of output would reach a slow caller long after he asked it to stop.
constexpr int kCallerSocketBuffer = 64 * 1024;

// How each port-setting event of the serial client reads in the log.
struct EventName {
  ComEvent::Kind kind;
  const char* format;
};
constexpr EventName kEventNames[] = {
    {ComEvent::Kind::Rts, "RTS %u"},
    {ComEvent::Kind::Break, "BREAK %u"},
    {ComEvent::Kind::BaudRate, "baud rate %u"},
    {ComEvent::Kind::DataSize, "data size %u"},
    {ComEvent::Kind::Parity, "parity code %u"},
    {ComEvent::Kind::StopSize, "stop size code %u"},
    {ComEvent::Kind::Purge, "purge %u"},
    {ComEvent::Kind::ModemMask, "modem-state mask 0x%02x"},
    {ComEvent::Kind::ComPortOn, "com port control on"},
    {ComEvent::Kind::Unknown, "unknown or malformed com port subcommand %u ignored"},
};

const char* OnOff(bool on) { return on ? "on" : "off"; }

}  // namespace

ModemHost::ModemHost(HostOptions options)
    : options_(std::move(options)), modem_(options_.carrierWait) {}

ModemHost::~ModemHost() { Shutdown(); }

bool ModemHost::Start(std::string* why) {
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGTERM);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  signalFd_ = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
  if (signalFd_ < 0) {
    *why = std::string("signalfd: ") + std::strerror(errno);
    return false;
  }

  Listener line = ListenUnix(options_.linePath, why);
  if (line.fd < 0) return false;
  lineListener_ = line.fd;
  ownLinePath_ = true;
  if (line.removedStale) Log("removed stale socket %s", options_.linePath.c_str());

  if (!options_.controlPath.empty()) {
    Listener control = ListenUnix(options_.controlPath, why);
    if (control.fd < 0) return false;
    controlListener_ = control.fd;
    ownControlPath_ = true;
    if (control.removedStale) Log("removed stale socket %s", options_.controlPath.c_str());
  }

  if (options_.tcpPort != 0) {
    tcpListener_ = ListenTcp(options_.bindAddress, options_.tcpPort, why);
    if (tcpListener_ < 0) return false;
  }
  Log("serving %s; TCP callers %s%s%s; CONNECT %s; S7=%u", options_.linePath.c_str(),
      options_.tcpPort ? "on " : "off", options_.tcpPort ? options_.bindAddress.c_str() : "",
      options_.tcpPort ? (" port " + std::to_string(options_.tcpPort)).c_str() : "",
      options_.rate.c_str(), options_.carrierWait);
  if (options_.tcpPort && !IsLoopback(options_.bindAddress)) {
    Log("warning: callers from the network reach the line, and the BBS behind it");
  }
  return true;
}

void ModemHost::Run() {
  while (!quit_) Poll();
  Log("ending");
}

void ModemHost::Poll() {
  std::vector<pollfd> fds;
  std::vector<std::pair<Source, std::size_t>> tags;
  auto add = [&](int fd, bool wantWrite, Source source, std::size_t index = 0,
                 bool wantRead = true) {
    if (fd < 0) return;
    fds.push_back(
        {fd, static_cast<short>((wantRead ? POLLIN : 0) | (wantWrite ? POLLOUT : 0)), 0});
    tags.emplace_back(source, index);
  };
  add(signalFd_, false, Source::Signal);
  if (serial_ < 0) add(lineListener_, false, Source::LineListener);  // one client at a time
  const bool callerFull = caller_ && caller_->out.Size() > kStopReadingAbove;
  add(serial_, !serialOut_.Empty(), Source::Serial, 0, !callerFull);
  add(tcpListener_, false, Source::TcpListener);
  if (caller_) add(caller_->fd, !caller_->out.Empty(), Source::Caller, 0, RoomForCaller());
  for (std::size_t i = 0; i < waiting_.size(); ++i) add(waiting_[i].fd, false, Source::Waiting, i);
  add(controlListener_, false, Source::ControlListener);
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    add(controls_[i].fd, !controls_[i].out.Empty(), Source::Control, i);
  }
  if (stdinOpen_) add(STDIN_FILENO, false, Source::Stdin);

  int timeout = -1;
  if (auto deadline = modem_.NextDeadline()) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - ModemClock::now());
    timeout = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
  }
  if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
    Log("poll: %s", std::strerror(errno));
    quit_ = true;
    return;
  }

  Time now = ModemClock::now();
  for (std::size_t k = 0; k < fds.size(); ++k) {
    short ev = fds[k].revents;
    if (ev == 0) continue;
    bool readable = ev & (POLLIN | POLLHUP | POLLERR);
    switch (tags[k].first) {
      case Source::Signal: {
        signalfd_siginfo info{};
        if (read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
          Log("signal %u", info.ssi_signo);
          quit_ = true;
        }
        break;
      }
      case Source::LineListener:
        AcceptSerial(now);
        break;
      case Source::Serial:
        if (serial_ != fds[k].fd) break;
        if (readable) ReadSerial(now);
        if (serial_ >= 0 && (ev & POLLOUT) && !serialOut_.Flush(serial_)) {
          CloseSerial("broke off");
        }
        break;
      case Source::TcpListener:
        AcceptCaller(now);
        break;
      case Source::Caller:
        if (!caller_ || caller_->fd != fds[k].fd) break;
        if (readable) ReadCaller(now);
        if (caller_ && caller_->fd >= 0 && (ev & POLLOUT) && !caller_->out.Flush(caller_->fd)) {
          DropCaller("broke off");
          modem_.CallerGone(now);
        }
        PaceSerial();
        break;
      case Source::Waiting:
        if (readable) ReadWaiting(tags[k].second);
        break;
      case Source::ControlListener:
        AcceptControl();
        break;
      case Source::Control: {
        Control& c = controls_[tags[k].second];
        if (readable) ReadControl(tags[k].second, now);
        if (c.fd >= 0 && (ev & POLLOUT) && !c.out.Flush(c.fd)) CloseFd(c.fd);
        break;
      }
      case Source::Stdin:
        if (ev & POLLNVAL) {
          stdinOpen_ = false;
        } else {
          ReadStdin(now);
        }
        break;
    }
    Apply();
  }
  for (int i = 0; i < kTicksPerRound; ++i) {
    auto deadline = modem_.NextDeadline();
    if (!deadline || *deadline > now) break;
    modem_.Tick(now);
    Apply();
  }
  std::erase_if(controls_, [](const Control& c) { return c.fd < 0; });
  std::erase_if(waiting_, [](const Waiting& w) { return w.fd < 0; });
  ServeWaiting(now);
}

// ---- the serial client --------------------------------------------------------------------

void ModemHost::AcceptSerial(Time) {
  int fd = AcceptConnection(lineListener_);
  if (fd < 0) return;
  serial_ = fd;
  server_.emplace(modem_.Dtr());
  server_->SetModemLines(modem_.Dcd(), true);
  Log("serial client connected (DCD %s, DTR %s)", OnOff(modem_.Dcd()), OnOff(modem_.Dtr()));
  if (!backlog_.empty()) {
    Log("delivering %zu bytes held while no client was connected", backlog_.size());
    server_->SendData(backlog_);
    backlog_.clear();
  }
  backlogFull_ = false;
}

void ModemHost::ReadSerial(Time now) {
  char buf[kReadSize];
  ssize_t n = recv(serial_, buf, sizeof buf, 0);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    CloseSerial(n == 0 ? "disconnected" : "broke off");
    return;
  }
  for (const ComEvent& e : server_->Receive(std::string_view(buf, static_cast<std::size_t>(n)))) {
    switch (e.kind) {
      case ComEvent::Kind::Data:
        modem_.FromDte(e.text, now);
        break;
      case ComEvent::Kind::Dtr:
        Log("DTR %s", OnOff(e.value != 0));
        modem_.SetDtr(e.value != 0, now);
        break;
      case ComEvent::Kind::Signature:
        Log("client signature \"%s\"", Printable(e.text).c_str());
        break;
      default: {
        auto name = std::find_if(std::begin(kEventNames), std::end(kEventNames),
                                 [&e](const EventName& en) { return en.kind == e.kind; });
        if (name != std::end(kEventNames)) Log(name->format, e.value);
        break;
      }
    }
    Apply();
  }
}

void ModemHost::CloseSerial(const char* why) {
  Log("serial client %s; DTR stays %s, DCD %s", why, OnOff(modem_.Dtr()), OnOff(modem_.Dcd()));
  CloseFd(serial_);
  server_.reset();
  serialOut_.Clear();
}

// Whether the caller may be read: there is room for what he sends on its way to the DTE.
bool ModemHost::RoomForCaller() const {
  if (server_) return serialOut_.Size() <= kStopReadingAbove;
  return backlog_.size() + kReadSize <= kBacklogLimit;
}

void ModemHost::PaceSerial() {
  if (!server_) return;
  const std::size_t queued = caller_ && caller_->fd >= 0 ? caller_->out.Size() : 0;
  if (queued > kPauseAbove) {
    if (server_->PauseClient(true)) Log("the caller is behind by %zu bytes: serial client paused", queued);
  } else if (queued < kResumeBelow) {
    if (server_->PauseClient(false)) Log("the caller has caught up: serial client resumed");
  }
  const std::string wire = server_->TakeWire();
  if (!wire.empty() && !serialOut_.Append(wire)) {
    Log("serial client is not reading: %zu bytes dropped", wire.size());
  }
  if (!serialOut_.Flush(serial_)) CloseSerial("broke off");
}

void ModemHost::ToDte(std::string_view bytes, bool online) {
  if (server_) {
    server_->SendData(bytes);
    return;
  }
  if (!online) return;  // RING, OK, NO CARRIER: news for a DTE that is not there
  if (backlog_.size() + bytes.size() <= kBacklogLimit) {
    backlog_ += bytes;
  } else if (!backlogFull_) {
    backlogFull_ = true;
    Log("no serial client and the backlog is full: dropping bytes for the DTE");
  }
}

// ---- callers ------------------------------------------------------------------------------

void ModemHost::AcceptCaller(Time now) {
  std::string peer;
  int fd = AcceptConnection(tcpListener_, &peer);
  if (fd < 0) return;
  if (caller_ && 1 + waiting_.size() < options_.maxCallers) {
    waiting_.push_back({fd, peer});
    Log("TCP caller %s waits for the line (%zu waiting)", peer.c_str(), waiting_.size());
    return;
  }
  if (caller_ || !Ring(fd, peer, now)) {
    static constexpr char kBusy[] = "BUSY\r\n";
    send(fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL);
    close(fd);
    Log("TCP caller %s: line busy", peer.c_str());
  }
}

// The caller on fd becomes the call on the line; false when the modem cannot take it.
bool ModemHost::Ring(int fd, const std::string& peer, Time now) {
  if (!modem_.Offer({CallType::Data, options_.rate, {}}, now)) return false;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kCallerSocketBuffer, sizeof kCallerSocketBuffer);
  caller_.emplace();
  caller_->fd = fd;
  caller_->name = "TCP caller " + peer;
  caller_->framing = CallerFraming(!options_.rawTcp);
  caller_->out.Append(caller_->framing.Opening());
  Log("%s rings", caller_->name.c_str());
  return true;
}

// A waiting caller has nothing to say to anybody yet; what it sends is dropped, and its end
// takes it out of the queue.
void ModemHost::ReadWaiting(std::size_t index) {
  Waiting& w = waiting_[index];
  char buf[kReadSize];
  ssize_t n = recv(w.fd, buf, sizeof buf, 0);
  if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR))) return;
  Log("TCP caller %s hung up while waiting", w.peer.c_str());
  CloseFd(w.fd);
}

void ModemHost::ServeWaiting(Time now) {
  if (caller_ || waiting_.empty() || modem_.State() != LineState::OnHook) return;
  Waiting next = waiting_.front();
  if (!Ring(next.fd, next.peer, now)) return;  // stays first in the queue
  waiting_.erase(waiting_.begin());
  Apply();
}

void ModemHost::ReadCaller(Time now) {
  char buf[kReadSize];
  ssize_t n = recv(caller_->fd, buf, sizeof buf, 0);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    DropCaller(n == 0 ? "hung up" : "broke off");
    modem_.CallerGone(now);
    return;
  }
  std::string reply;
  std::string data =
      caller_->framing.Receive(std::string_view(buf, static_cast<std::size_t>(n)), reply);
  if (!reply.empty()) caller_->out.Append(reply);
  modem_.FromCaller(data, now);
}

void ModemHost::DropCaller(const char* why) {
  if (!caller_) return;
  Log("%s %s", caller_->name.c_str(), why);
  if (caller_->fd >= 0) {
    caller_->out.Flush(caller_->fd);
    CloseFd(caller_->fd);
  }
  caller_.reset();
}

// ---- scripted calls -----------------------------------------------------------------------

std::string ModemHost::Execute(const ScriptCommand& cmd, Time now) {
  switch (cmd.kind) {
    case ScriptCommand::Kind::Voice:
    case ScriptCommand::Kind::Data: {
      if (caller_) return "error: busy, a caller is on the line";
      bool voice = cmd.kind == ScriptCommand::Kind::Voice;
      IncomingCall call{voice ? CallType::Voice : CallType::Data, cmd.rate, cmd.text};
      if (!modem_.Offer(call, now)) return "error: busy, the modem is off hook";
      caller_.emplace();
      caller_->scripted = true;
      caller_->name = voice ? "voice caller" : "data caller at " + cmd.rate;
      Log("%s rings", caller_->name.c_str());
      return "ok";
    }
    case ScriptCommand::Kind::Hangup:
      if (!caller_) return "error: no caller";
      DropCaller("hangs up");
      modem_.CallerGone(now);
      return "ok";
    case ScriptCommand::Kind::Ring:
      modem_.RingOnce(now);
      return "ok";
    case ScriptCommand::Kind::Send:
      modem_.Noise(cmd.text);
      return "ok";
    case ScriptCommand::Kind::Quit:
      quit_ = true;
      return "ok";
  }
  return "error";
}

std::string ModemHost::RunLines(std::string& input, bool eof, Time now) {
  std::string replies;
  for (;;) {
    std::size_t end = input.find('\n');
    if (end == std::string::npos && !(eof && !input.empty())) break;
    std::string line = input.substr(0, end);
    input.erase(0, end == std::string::npos ? input.size() : end + 1);
    ScriptParse parsed = ParseScriptLine(line);
    std::string reply;
    if (parsed.command) {
      Log("script: %s", Printable(line).c_str());
      reply = Execute(*parsed.command, now);
    } else if (!parsed.error.empty()) {
      reply = "error: " + parsed.error;
    } else {
      continue;
    }
    if (reply != "ok") Log("script: %s", reply.c_str());
    replies += reply + "\n";
    Apply();
  }
  return replies;
}

void ModemHost::ReadStdin(Time now) {
  char buf[kReadSize];
  ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n > 0) stdinInput_.append(buf, static_cast<std::size_t>(n));
  bool eof = n <= 0;
  RunLines(stdinInput_, eof, now);
  if (eof) {
    stdinOpen_ = false;
    Log("standard input closed; the modem keeps serving");
  }
}

void ModemHost::AcceptControl() {
  int fd = AcceptConnection(controlListener_);
  if (fd < 0) return;
  controls_.push_back({fd, {}, Outbox(64 * 1024)});
}

void ModemHost::ReadControl(std::size_t index, Time now) {
  char buf[kReadSize];
  ssize_t n = recv(controls_[index].fd, buf, sizeof buf, 0);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n > 0) controls_[index].input.append(buf, static_cast<std::size_t>(n));
  std::string replies = RunLines(controls_[index].input, n <= 0, now);
  Control& c = controls_[index];
  c.out.Append(replies);
  if (!c.out.Flush(c.fd) || n <= 0) CloseFd(c.fd);
}

// ---- routing the modem's output -----------------------------------------------------------

void ModemHost::Apply() {
  ModemOutput out = modem_.TakeOutput();
  for (const std::string& note : out.notes) Log("%s", Printable(note).c_str());

  // The lines change where the modem says, among the text: DCD is up when CONNECT arrives.
  std::string_view text = out.toDte;
  std::size_t split = std::min(out.carrierAt, text.size());
  if (split > 0) ToDte(text.substr(0, split), lastDcd_);
  bool dcd = modem_.Dcd();
  if (dcd != lastDcd_) {
    Log("DCD %s", OnOff(dcd));
    lastDcd_ = dcd;
    if (!dcd && !server_ && !backlog_.empty()) {
      // The call ended in the hand-over gap: what it left is for nobody.
      Log("the call ended with no serial client: %zu held bytes dropped", backlog_.size());
      backlog_.clear();
    }
  }
  if (server_) server_->SetModemLines(dcd, true);
  if (split < text.size()) ToDte(text.substr(split), dcd);

  if (!out.toCaller.empty() && caller_) {
    if (caller_->scripted) {
      Log("switch to %s: %s", caller_->name.c_str(), Printable(out.toCaller).c_str());
    } else if (!caller_->out.Append(caller_->framing.Send(out.toCaller))) {
      Log("%s is not reading: %zu bytes dropped", caller_->name.c_str(), out.toCaller.size());
    }
  }
  if (out.dropCaller) DropCaller("cut off: the modem hung up");

  if (caller_ && caller_->fd >= 0) caller_->out.Flush(caller_->fd);
  PaceSerial();
  if (caller_ && caller_->fd >= 0 && !caller_->out.Flush(caller_->fd)) {
    DropCaller("broke off");
    modem_.CallerGone(ModemClock::now());
    Apply();
  }
}

void ModemHost::Shutdown() {
  DropCaller("cut off: the modem is ending");
  for (Waiting& w : waiting_) CloseFd(w.fd);
  waiting_.clear();
  if (serial_ >= 0) CloseSerial("closed: the modem is ending");
  for (Control& c : controls_) CloseFd(c.fd);
  controls_.clear();
  CloseFd(lineListener_);
  CloseFd(controlListener_);
  CloseFd(tcpListener_);
  CloseFd(signalFd_);
  if (ownLinePath_) unlink(options_.linePath.c_str());
  if (ownControlPath_) unlink(options_.controlPath.c_str());
  ownLinePath_ = ownControlPath_ = false;
}

}  // namespace tw::twmodem
