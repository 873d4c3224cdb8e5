#include "tools/twmodem/modem_host.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

#include "tools/twmodem/line_holder.h"
#include "tools/twmodem/log.h"
#include "tools/twmodem/port_file.h"

namespace tw::twmodem {

namespace {

constexpr std::size_t kBacklogLimit = 64 * 1024;
constexpr std::size_t kReadSize = 16 * 1024;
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
// How long a serial client waits for the holder that is leaving the line.
constexpr auto kHandOverWait = std::chrono::seconds(2);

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
    : options_(std::move(options)),
      hunt_(options_.linePaths.size(),
            HuntRules{options_.maxCallers - 1, options_.callsPerMinute,
                      options_.limitLoopback}) {
  for (std::size_t i = 0; i < options_.linePaths.size(); ++i)
    lines_.push_back(std::make_unique<Line>(i, options_.linePaths[i], options_.carrierWait));
}

ModemHost::~ModemHost() { Shutdown(); }

void ModemHost::LineLog(const Line& line, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (lines_.size() > 1) Log("%s: %s", line.path.c_str(), text);
  else Log("%s", text);
}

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

  std::string served;
  for (auto& line : lines_) {
    Listener listener = ListenUnix(line->path, why);
    if (listener.fd < 0) return false;
    line->listener = listener.fd;
    line->ownPath = true;
    if (listener.removedStale) Log("removed stale socket %s", line->path.c_str());
    served += (served.empty() ? "" : ", ") + line->path;
  }

  if (!options_.controlPath.empty()) {
    Listener control = ListenUnix(options_.controlPath, why);
    if (control.fd < 0) return false;
    controlListener_ = control.fd;
    ownControlPath_ = true;
    if (control.removedStale) Log("removed stale socket %s", options_.controlPath.c_str());
  }

  if (options_.tcpPort != 0 || options_.tcpAuto) {
    tcpListener_ = ListenTcp(options_.bindAddress, options_.tcpPort, why);
    if (tcpListener_ < 0) return false;
    options_.tcpPort = LocalPort(tcpListener_);
    if (!options_.portFile.empty()) {
      if (!WritePortFile(options_.portFile, options_.tcpPort, why)) return false;
      ownPortFile_ = true;
    }
  }
  std::string scriptNote;
  if (!script_.Open(options_.scriptPath, why, &scriptNote)) return false;
  Log("serving %s; TCP callers %s%s%s; CONNECT %s; S7=%u", served.c_str(),
      options_.tcpPort ? "on " : "off", options_.tcpPort ? options_.bindAddress.c_str() : "",
      options_.tcpPort ? (" port " + std::to_string(options_.tcpPort)).c_str() : "",
      options_.rate.c_str(), options_.carrierWait);
  Log("%s", scriptNote.c_str());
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
  for (const auto& l : lines_) {
    const Line& line = *l;
    add(line.listener, false, Source::LineListener, line.index);
    const bool callerFull = line.caller && line.caller->out.Size() > kStopReadingAbove;
    add(line.serial, !line.serialOut.Empty(), Source::Serial, line.index, !callerFull);
    if (line.caller) {
      add(line.caller->fd, !line.caller->out.Empty(), Source::Caller, line.index,
          RoomForCaller(line));
    }
  }
  const Time before = ModemClock::now();
  if (acceptRest_ && before >= *acceptRest_) acceptRest_.reset();
  if (!acceptRest_) add(tcpListener_, false, Source::TcpListener);
  for (std::size_t i = 0; i < prospects_.size(); ++i) {
    add(prospects_[i].fd, !prospects_[i].out.Empty(), Source::Prospect, i);
  }
  add(controlListener_, false, Source::ControlListener);
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    add(controls_[i].fd, !controls_[i].out.Empty(), Source::Control, i);
  }
  add(script_.Fd(before), false, Source::Script);

  int timeout = -1;
  auto until = [&](std::optional<Time> deadline) {
    if (!deadline) return;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - before);
    const int ms = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
    timeout = timeout < 0 ? ms : std::min(timeout, ms);
  };
  for (const auto& line : lines_) {
    until(line->modem.NextDeadline());
    if (line->next >= 0) until(line->nextDeadline);
  }
  until(script_.NextDeadline());
  until(hunt_.NextDeadline());
  until(acceptRest_);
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
    Line* line = nullptr;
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
        line = lines_[tags[k].second].get();
        AcceptSerial(*line, now);
        break;
      case Source::Serial:
        line = lines_[tags[k].second].get();
        if (line->serial != fds[k].fd) break;
        if (readable) ReadSerial(*line, now);
        if (line->serial >= 0 && (ev & POLLOUT) && !line->serialOut.Flush(line->serial)) {
          SerialWriteFailed(*line);
        }
        break;
      case Source::TcpListener:
        AcceptCaller(now);
        break;
      case Source::Caller: {
        line = lines_[tags[k].second].get();
        std::optional<Caller>& caller = line->caller;
        if (!caller || caller->fd != fds[k].fd) break;
        if (readable) ReadCaller(*line, now);
        if (caller && caller->fd >= 0 && (ev & POLLOUT) && !caller->out.Flush(caller->fd)) {
          DropCaller(*line, "broke off");
          line->modem.CallerGone(now);
        }
        PaceSerial(*line);
        break;
      }
      case Source::Prospect: {
        Prospect& p = prospects_[tags[k].second];
        if (readable) ReadProspect(tags[k].second);
        if (p.fd >= 0 && (ev & POLLOUT) && !p.out.Flush(p.fd)) {
          hunt_.Gone(p.key);
          CloseFd(p.fd);
        }
        break;
      }
      case Source::ControlListener:
        AcceptControl();
        break;
      case Source::Control: {
        Control& c = controls_[tags[k].second];
        if (readable) ReadControl(tags[k].second, now);
        if (c.fd >= 0 && (ev & POLLOUT) && !c.out.Flush(c.fd)) CloseFd(c.fd);
        break;
      }
      case Source::Script:
        ReadScript(now);
        break;
    }
    if (line) Apply(*line);
  }
  for (auto& line : lines_) {
    if (line->next >= 0 && now >= line->nextDeadline && line->serial >= 0) {
      CloseSerial(*line, "closed its end, and what it sent was not read in time");
    }
    for (int i = 0; i < kTicksPerRound; ++i) {
      auto deadline = line->modem.NextDeadline();
      if (!deadline || *deadline > now) break;
      line->modem.Tick(now);
      Apply(*line);
    }
  }
  std::erase_if(controls_, [](const Control& c) { return c.fd < 0; });
  std::erase_if(prospects_, [](const Prospect& p) { return p.fd < 0; });
  Serve(now);
}

// ---- the serial clients -------------------------------------------------------------------

void ModemHost::AcceptSerial(Line& line, Time now) {
  int fd = AcceptConnection(line.listener);
  if (fd < 0) return;
  if (line.serial < 0) {
    TakeSerial(line, fd);
    return;
  }
  if (line.next < 0 && PeerLeft(line.serial)) {
    LineLog(line, "a serial client waits for the one leaving the line");
    line.next = fd;
    line.nextDeadline = now + kHandOverWait;
    return;
  }
  const std::string notice = HeldNotice(line.holder);
  send(fd, notice.data(), notice.size(), MSG_NOSIGNAL);
  // What it has sent already is read and dropped, so the close is an end after the notice
  // and not a reset that could overtake it.
  char drop[kReadSize];
  for (int i = 0; i < 16 && recv(fd, drop, sizeof drop, MSG_DONTWAIT) > 0; ++i) {}
  shutdown(fd, SHUT_WR);
  close(fd);
  LineLog(line, "another serial client: told %s",
          Printable(notice.substr(0, notice.size() - 2)).c_str());
}

void ModemHost::TakeSerial(Line& line, int fd) {
  line.serial = fd;
  line.holder = PeerPid(fd);
  hunt_.ClientConnected(line.index);
  line.server.emplace(line.modem.Dtr());
  line.server->SetModemLines(line.modem.Dcd(), true);
  LineLog(line, "serial client connected (DCD %s, DTR %s)", OnOff(line.modem.Dcd()),
          OnOff(line.modem.Dtr()));
  if (!line.backlog.empty()) {
    LineLog(line, "delivering %zu bytes held while no client was connected", line.backlog.size());
    line.server->SendData(line.backlog);
    line.backlog.clear();
  }
  line.backlogFull = false;
}

void ModemHost::ReadSerial(Line& line, Time now) {
  char buf[kReadSize];
  ssize_t n = recv(line.serial, buf, sizeof buf, 0);
  if (n < 0 && errno == EINTR) return;
  if (n < 0 && errno == EAGAIN) {
    if (line.serialWriteFailed) CloseSerial(line, "broke off");
    return;
  }
  if (n <= 0) {
    CloseSerial(line, n == 0 && !line.serialWriteFailed ? "disconnected" : "broke off");
    return;
  }
  for (const ComEvent& e :
       line.server->Receive(std::string_view(buf, static_cast<std::size_t>(n)))) {
    switch (e.kind) {
      case ComEvent::Kind::Data:
        line.modem.FromDte(e.text, now);
        break;
      case ComEvent::Kind::Dtr:
        LineLog(line, "DTR %s", OnOff(e.value != 0));
        line.modem.SetDtr(e.value != 0, now);
        break;
      case ComEvent::Kind::Signature:
        LineLog(line, "client signature \"%s\"", Printable(e.text).c_str());
        break;
      default: {
        auto name = std::find_if(std::begin(kEventNames), std::end(kEventNames),
                                 [&e](const EventName& en) { return en.kind == e.kind; });
        if (name != std::end(kEventNames)) {
          char text[96];
          std::snprintf(text, sizeof text, name->format, e.value);
          LineLog(line, "%s", text);
        }
        break;
      }
    }
    Apply(line);
  }
}

void ModemHost::CloseSerial(Line& line, const char* why) {
  LineLog(line, "serial client %s; DTR stays %s, DCD %s", why, OnOff(line.modem.Dtr()),
          OnOff(line.modem.Dcd()));
  CloseFd(line.serial);
  line.server.reset();
  line.serialOut.Clear();
  line.serialWriteFailed = false;
  line.holder = 0;
  if (line.next >= 0) {
    const int next = line.next;
    line.next = -1;
    TakeSerial(line, next);
  }
}

// Whether the caller may be read: there is room for what he sends on its way to the DTE.
bool ModemHost::RoomForCaller(const Line& line) const {
  if (line.server) return line.serialOut.Size() <= kStopReadingAbove;
  return line.backlog.size() + kReadSize <= kBacklogLimit;
}

void ModemHost::PaceSerial(Line& line) {
  if (!line.server) return;
  const std::size_t queued =
      line.caller && line.caller->fd >= 0 ? line.caller->out.Size() : 0;
  if (queued > kPauseAbove) {
    if (line.server->PauseClient(true))
      LineLog(line, "the caller is behind by %zu bytes: serial client paused", queued);
  } else if (queued < kResumeBelow) {
    if (line.server->PauseClient(false))
      LineLog(line, "the caller has caught up: serial client resumed");
  }
  const std::string wire = line.server->TakeWire();
  if (line.serialWriteFailed) return;  // for nobody
  if (!wire.empty() && !line.serialOut.Append(wire)) {
    LineLog(line, "serial client is not reading: %zu bytes dropped", wire.size());
  }
  if (!line.serialOut.Flush(line.serial)) SerialWriteFailed(line);
}

// A client that closes the moment it has set its lines (a switch that stops at once) makes
// the answer fail: it is not closed yet, for the bytes it sent before it went are still to
// be read, and the DTR it left is in them. The socket reads as ended once they are taken.
void ModemHost::SerialWriteFailed(Line& line) {
  line.serialWriteFailed = true;
  line.serialOut.Clear();
}

void ModemHost::ToDte(Line& line, std::string_view bytes, bool online) {
  if (line.server) {
    line.server->SendData(bytes);
    return;
  }
  if (!online) return;  // RING, OK, NO CARRIER: news for a DTE that is not there
  if (line.backlog.size() + bytes.size() <= kBacklogLimit) {
    line.backlog += bytes;
  } else if (!line.backlogFull) {
    line.backlogFull = true;
    LineLog(line, "no serial client and the backlog is full: dropping bytes for the DTE");
  }
}

// ---- callers ------------------------------------------------------------------------------

// The caller becomes the call on the line; false when the modem cannot take it.
bool ModemHost::Ring(Line& line, Prospect& prospect, Time now) {
  // Caller ID as the exchange gives it: the date and time of the call and, for a TCP
  // caller, its address.
  CallerId id;
  id.number = prospect.peer;
  const std::time_t wall = std::time(nullptr);
  std::tm t{};
  localtime_r(&wall, &t);
  char date[8], time[8];
  std::snprintf(date, sizeof date, "%02d%02d", (t.tm_mon + 1) % 100, t.tm_mday % 100);
  std::snprintf(time, sizeof time, "%02d%02d", t.tm_hour % 100, t.tm_min % 100);
  id.date = date;
  id.time = time;
  if (!line.modem.Offer({CallType::Data, options_.rate, {}}, now, id)) return false;
  setsockopt(prospect.fd, SOL_SOCKET, SO_SNDBUF, &kCallerSocketBuffer,
             sizeof kCallerSocketBuffer);
  line.caller.emplace();
  line.caller->fd = prospect.fd;
  prospect.fd = -1;
  line.caller->name = "TCP caller " + prospect.peer;
  line.caller->framing = prospect.framing;
  line.caller->out.Append(prospect.out.Pending());
  LineLog(line, "%s rings", line.caller->name.c_str());
  return true;
}

void ModemHost::ReadCaller(Line& line, Time now) {
  char buf[kReadSize];
  ssize_t n = recv(line.caller->fd, buf, sizeof buf, 0);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    DropCaller(line, n == 0 ? "hung up" : "broke off");
    line.modem.CallerGone(now);
    return;
  }
  std::string reply;
  std::vector<std::size_t> breaks;
  std::string data = line.caller->framing.Receive(
      std::string_view(buf, static_cast<std::size_t>(n)), reply, &breaks);
  if (!reply.empty()) line.caller->out.Append(reply);
  FromCaller(line, data, breaks, now);
}

// A caller's telnet BREAK is a break on the line to the serial client, in its place among
// the bytes, while the call is online (as a modem passes one on only in a call).
void ModemHost::FromCaller(Line& line, std::string_view data,
                           const std::vector<std::size_t>& breaks, Time now) {
  std::size_t from = 0;
  for (const std::size_t at : breaks) {
    line.modem.FromCaller(data.substr(from, at - from), now);
    from = at;
    if (line.modem.State() != LineState::Online || !line.server) continue;
    Apply(line);  // the bytes before it go first
    line.server->NotifyBreak();
  }
  line.modem.FromCaller(data.substr(from), now);
}

void ModemHost::DropCaller(Line& line, const char* why) {
  if (!line.caller) return;
  LineLog(line, "%s %s", line.caller->name.c_str(), why);
  if (line.caller->fd >= 0) {
    line.caller->out.Flush(line.caller->fd);
    CloseFd(line.caller->fd);
  }
  line.caller.reset();
}

// ---- scripted calls -----------------------------------------------------------------------

std::string ModemHost::Execute(const ScriptCommand& cmd, Time now) {
  if (cmd.kind == ScriptCommand::Kind::Quit) {
    quit_ = true;
    return "ok";
  }
  if (cmd.line < 1 || static_cast<std::size_t>(cmd.line) > lines_.size())
    return "error: no line @" + std::to_string(cmd.line);
  Line& line = *lines_[static_cast<std::size_t>(cmd.line - 1)];
  std::string reply = "ok";
  switch (cmd.kind) {
    case ScriptCommand::Kind::Voice:
    case ScriptCommand::Kind::Data: {
      if (line.caller) return "error: busy, a caller is on the line";
      bool voice = cmd.kind == ScriptCommand::Kind::Voice;
      IncomingCall call{voice ? CallType::Voice : CallType::Data, cmd.rate, cmd.text};
      if (!line.modem.Offer(call, now)) return "error: busy, the modem is off hook";
      line.caller.emplace();
      line.caller->scripted = true;
      line.caller->name = voice ? "voice caller" : "data caller at " + cmd.rate;
      LineLog(line, "%s rings", line.caller->name.c_str());
      break;
    }
    case ScriptCommand::Kind::Hangup:
      if (!line.caller) return "error: no caller";
      DropCaller(line, "hangs up");
      line.modem.CallerGone(now);
      break;
    case ScriptCommand::Kind::Ring:
      line.modem.RingOnce(now);
      break;
    case ScriptCommand::Kind::Send:
      line.modem.Noise(cmd.text);
      break;
    case ScriptCommand::Kind::Quit:
      break;
  }
  Apply(line);
  return reply;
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
  }
  return replies;
}

void ModemHost::ReadScript(Time now) {
  const ScriptInput::Result read = script_.Read(scriptText_, now);
  if (read == ScriptInput::Result::Nothing) return;
  const bool end = read == ScriptInput::Result::End;
  RunLines(scriptText_, end, now);
  if (end) Log("%s closed; the modem keeps serving", script_.Name().c_str());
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

// ---- routing a modem's output -------------------------------------------------------------

void ModemHost::Apply(Line& line) {
  ModemOutput out = line.modem.TakeOutput();
  hunt_.ModemReport(line.index, out.commandTaken, out.callEnded);
  for (const std::string& note : out.notes) LineLog(line, "%s", Printable(note).c_str());

  // The lines change where the modem says, among the text: DCD is up when CONNECT arrives.
  std::string_view text = out.toDte;
  std::size_t split = std::min(out.carrierAt, text.size());
  if (split > 0) ToDte(line, text.substr(0, split), line.lastDcd);
  bool dcd = line.modem.Dcd();
  if (dcd != line.lastDcd) {
    LineLog(line, "DCD %s", OnOff(dcd));
    line.lastDcd = dcd;
    if (!dcd && !line.server && !line.backlog.empty()) {
      // The call ended in the hand-over gap: what it left is for nobody.
      LineLog(line, "the call ended with no serial client: %zu held bytes dropped",
              line.backlog.size());
      line.backlog.clear();
    }
  }
  if (line.server) line.server->SetModemLines(dcd, true);
  if (split < text.size()) ToDte(line, text.substr(split), dcd);

  std::optional<Caller>& caller = line.caller;
  if (!out.toCaller.empty() && caller) {
    if (caller->scripted) {
      LineLog(line, "switch to %s: %s", caller->name.c_str(), Printable(out.toCaller).c_str());
    } else if (!caller->out.Append(caller->framing.Send(out.toCaller))) {
      LineLog(line, "%s is not reading: %zu bytes dropped", caller->name.c_str(),
              out.toCaller.size());
    }
  }
  if (out.dropCaller) DropCaller(line, "cut off: the modem hung up");

  if (caller && caller->fd >= 0) caller->out.Flush(caller->fd);
  PaceSerial(line);
  if (caller && caller->fd >= 0 && !caller->out.Flush(caller->fd)) {
    DropCaller(line, "broke off");
    line.modem.CallerGone(ModemClock::now());
    Apply(line);
  }
}

void ModemHost::Shutdown() {
  for (auto& line : lines_) DropCaller(*line, "cut off: the modem is ending");
  for (Prospect& p : prospects_) CloseFd(p.fd);
  prospects_.clear();
  for (auto& line : lines_) {
    CloseFd(line->next);
    if (line->serial >= 0) CloseSerial(*line, "closed: the modem is ending");
  }
  for (Control& c : controls_) CloseFd(c.fd);
  controls_.clear();
  for (auto& line : lines_) {
    CloseFd(line->listener);
    if (line->ownPath) unlink(line->path.c_str());
    line->ownPath = false;
  }
  CloseFd(controlListener_);
  CloseFd(tcpListener_);
  CloseFd(signalFd_);
  if (ownControlPath_) unlink(options_.controlPath.c_str());
  ownControlPath_ = false;
  if (ownPortFile_) unlink(options_.portFile.c_str());
  ownPortFile_ = false;
}

}  // namespace tw::twmodem
