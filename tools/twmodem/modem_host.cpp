/*
 * Drives the whole modem from one poll loop that the lines, both kinds of network callers and the
 * scripted commands share. Start opens the signal descriptor, line sockets, control socket, caller
 * ports and script in that order, then tells the service manager it is ready. Run repeats Poll
 * until quit_ is set by a stop signal, a quit command or a failed poll. Each Poll dispatches what
 * is ready and then gives every part its turn on a single clock reading. Shutdown runs from the
 * destructor, so it also tidies up after a Start that failed halfway.
 */
#include "tools/twmodem/modem_host.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/twmodem/log.h"
#include "tools/twmodem/port_file.h"
#include "tools/twmodem/stop_signals.h"

namespace tw::twmodem {

// The initializers read options_, since the parameter has been moved from; that works because
// options_ is the first member declared. maxCallers must be at least 1: the waiting room is one
// less, and 0 would wrap to a huge unsigned number.
ModemHost::ModemHost(HostOptions options)
    : options_(std::move(options)),
      hunt_(options_.linePaths.size(),
            HuntRules{options_.maxCallers - 1, options_.callsPerMinute,
                      options_.limitLoopback}),
      callers_(TcpCallerRules{options_.rate, options_.rawTcp, options_.callsPerMinute}, hunt_,
               lines_),
      ssh_(hunt_, callers_),
      commands_([this](const ScriptCommand& cmd, Time now) { return Execute(cmd, now); }) {
  for (std::size_t i = 0; i < options_.linePaths.size(); ++i) {
    lines_.push_back(std::make_unique<ServedLine>(i, options_.linePaths[i],
                                                  options_.carrierWait, hunt_,
                                                  options_.linePaths.size() > 1,
                                                  options_.escape));
    lines_.back()->LetCallersGoThrough(&closing_);
  }
}

ModemHost::~ModemHost() { Shutdown(); }

bool ModemHost::Start(std::string* why) {
  signalFd_ = OpenStopSignals(why);
  if (signalFd_ < 0) return false;

  // Resolved once, before the first line listens, so a group or mode that cannot be resolved fails
  // before any line socket is made.
  SocketAccess access;
  if (!ResolveSocketAccess(options_.socketAccess, &access, why)) return false;
  std::string served;
  for (auto& line : lines_) {
    if (!line->Listen(access, why)) return false;
    served += (served.empty() ? "" : ", ") + line->path;
  }

  if (!options_.controlPath.empty() && !commands_.ListenControl(options_.controlPath, why))
    return false;

  if (options_.tcpPort != 0 || options_.tcpAuto) {
    if (!callers_.Listen(options_.bindAddress, options_.tcpPort, why)) return false;
    if (!options_.portFile.empty()) {
      if (!WritePortFile(options_.portFile, options_.tcpPort, why)) return false;
      // Set only after the write succeeded: Shutdown removes the file on this flag, and a Start
      // that fails earlier must leave a file already at that path alone.
      ownPortFile_ = true;
    }
  }
  if (options_.sshPort != 0 || options_.sshAuto) {
    SshRules rules;
    rules.bindAddress = options_.bindAddress;
    rules.hostKeyFiles = options_.sshHostKeys;
    // The TCP port file decides the directory when both port files are given; the SSH one counts
    // only without it.
    rules.keyDirectory = HostKeyDirectory(options_.portFile.empty() ? options_.sshPortFile
                                                                    : options_.portFile);
    rules.usersFile = options_.sshUsers;
    rules.callsPerMinute = options_.callsPerMinute;
    if (!ssh_.Start(rules, options_.sshPort, why, &refusedFile_)) return false;
    if (!options_.sshPortFile.empty()) {
      if (!WritePortFile(options_.sshPortFile, options_.sshPort, why)) return false;
      ownSshPortFile_ = true;
    }
  }
  std::string scriptNote;
  if (!commands_.OpenScript(options_.scriptPath, why, &scriptNote)) return false;
  Log("serving %s; TCP callers %s%s%s; CONNECT %s; S7=%u", served.c_str(),
      options_.tcpPort ? "on " : "off", options_.tcpPort ? options_.bindAddress.c_str() : "",
      options_.tcpPort ? (" port " + std::to_string(options_.tcpPort)).c_str() : "",
      options_.rate.c_str(), options_.carrierWait);
  Log("%s", scriptNote.c_str());
  if ((options_.tcpPort || options_.sshPort) && !IsLoopback(options_.bindAddress)) {
    Log("warning: callers from the network reach the line, and the BBS behind it");
  }
  // The paths as they are (UTF-8), on one line.
  std::string status = "STATUS=serving " + served;
  // The notify protocol separates its assignments by newlines, so a newline in a path would cut
  // the status short and begin another assignment.
  for (char& c : status)
    if (c == '\n') c = ' ';
  service_.Send(status);
  service_.Ready();
  return true;
}

void ModemHost::Run() {
  while (!quit_) Poll();
  Log("ending");
}

void ModemHost::Poll() {
  PollSet set(ModemClock::now());
  set.Add(signalFd_, true, false, [this](const PollSet::Ready&) {
    if (const auto signo = TakeStopSignal(signalFd_)) {
      Log("signal %u", *signo);
      quit_ = true;
    }
  });
  for (auto& line : lines_) line->AddTo(set);
  callers_.AddTo(set);
  ssh_.AddTo(set);
  closing_.AddTo(set);
  commands_.AddTo(set);
  // A limit of 30000 ms gives a keep-alive every 10000 ms; 0 skips the step. nextAlive_ is empty
  // in the first round, so the first one goes out at once.
  const long long aliveEveryMs = service_.WatchdogLimitMs() / 3;
  if (aliveEveryMs > 0) {
    if (!nextAlive_ || set.Before() >= *nextAlive_) {
      service_.Alive();
      nextAlive_ = set.Before() + std::chrono::milliseconds(aliveEveryMs);
    }
    set.Until(nextAlive_);
  }
  if (!set.WaitAndDispatch()) {
    Log("poll: %s", std::strerror(errno));
    quit_ = true;
    return;
  }
  // Screened callers whose places newcomers took in this round's accepts, at either door.
  for (const Hunt::CallerKey key : hunt_.TakeDisplaced()) {
    // The key does not say which door the caller came by, so SSH is asked only when TCP does not
    // claim it. The hunt has already forgotten these callers, and TakeDisplaced hands each over
    // once.
    if (!callers_.Displace(key)) ssh_.Displace(key);
  }
  // Read again because the poll may have slept: the time taken before it would make deadlines that
  // have passed look as if they were still to come.
  const Time now = ModemClock::now();
  for (auto& line : lines_) line->Tick(now);
  closing_.Sweep(now);
  commands_.Sweep();
  ssh_.Sweep(now);
  callers_.Serve(now);
}

std::string ModemHost::Execute(const ScriptCommand& cmd, Time now) {
  // Handled before the line number is checked, so quit works whatever line the command carries.
  if (cmd.kind == ScriptCommand::Kind::Quit) {
    quit_ = true;
    return "ok";
  }
  // Commands count lines from 1: with two lines, @2 is index 1 and @3 is refused. Testing for less
  // than 1 first keeps the subtraction below from going under zero.
  if (cmd.line < 1 || static_cast<std::size_t>(cmd.line) > lines_.size())
    return "error: no line @" + std::to_string(cmd.line);
  ServedLine& line = *lines_[static_cast<std::size_t>(cmd.line - 1)];
  switch (cmd.kind) {
    case ScriptCommand::Kind::Voice:
    case ScriptCommand::Kind::Data: {
      if (line.caller) return "error: busy, a caller is on the line";
      bool voice = cmd.kind == ScriptCommand::Kind::Voice;
      IncomingCall call{voice ? CallType::Voice : CallType::Data, cmd.rate, cmd.text};
      // The modem is asked before the caller is recorded, so a refused call leaves the line
      // without one.
      if (!line.modem.Offer(call, now)) return "error: busy, the modem is off hook";
      line.caller.emplace();
      line.caller->scripted = true;
      line.caller->name = voice ? "voice caller" : "data caller at " + cmd.rate;
      line.Log("%s rings", line.caller->name.c_str());
      break;
    }
    case ScriptCommand::Kind::Hangup:
      if (!line.caller) return "error: no caller";
      line.CallerLeft("hangs up", now);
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
  line.Apply();
  return "ok";
}

// The order matters: lines hand their callers to closing_, so it is emptied only after each line
// has dropped its own. Clearing the ownership flags keeps a second call from unlinking port files
// again.
void ModemHost::Shutdown() {
  for (auto& line : lines_) line->DropCaller("cut off: the modem is ending");
  closing_.CloseAll();
  callers_.CloseWaiting();
  ssh_.CloseAll();
  for (auto& line : lines_) line->CloseClients("closed: the modem is ending");
  commands_.CloseConnections();
  for (auto& line : lines_) line->CloseListener();
  commands_.CloseControl();
  callers_.CloseListener();
  CloseFd(signalFd_);
  if (ownPortFile_) unlink(options_.portFile.c_str());
  ownPortFile_ = false;
  if (ownSshPortFile_) unlink(options_.sshPortFile.c_str());
  ownSshPortFile_ = false;
}

}  // namespace tw::twmodem
