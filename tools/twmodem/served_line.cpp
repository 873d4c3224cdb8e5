#include "tools/twmodem/served_line.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "tools/twmodem/log.h"
#include "tools/twmodem/read_some.h"
#include "tools/twmodem/script.h"

namespace tw::twmodem {

namespace {

constexpr std::size_t kBacklogLimit = 64 * 1024;
constexpr int kTicksPerRound = 8;
// Flow control: the caller's outgoing buffer holds 256 KiB. Above the high mark the serial
// client is asked to pause, below the low mark to go on; above the stop mark it is not read
// (one read, escaped, still fits). The serial client's buffer and the backlog likewise stop
// the caller being read.
constexpr std::size_t kCallerOutLimit = 256 * 1024;
constexpr std::size_t kPauseAbove = 64 * 1024;
constexpr std::size_t kResumeBelow = 16 * 1024;
constexpr std::size_t kStopReadingAbove = kCallerOutLimit - 4 * ServedLine::kReadSize;
// A serial client that has closed its end can no longer be paused, and the rest of what it
// sent (the fall of its DTR among it) is still to be read; while the caller takes his bytes
// it is read as he makes room, but once he has taken nothing for this long, the rest is read
// at once, and what does not fit for him is dropped: the call can end.
constexpr auto kCallerStall = ClosingCallers::kStall;

const char* OnOff(bool on) { return on ? "on" : "off"; }

}  // namespace

void ServedLine::Log(const char* format, ...) const {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (named_) twmodem::Log("%s: %s", path.c_str(), text);
  else twmodem::Log("%s", text);
}

bool ServedLine::Listen(const SocketAccess& access, std::string* why) {
  std::string note;
  Listener listener = ListenUnix(path, why, &access, &note);
  if (listener.fd < 0) return false;
  if (!note.empty()) twmodem::Log("%s", note.c_str());
  listener_ = listener.fd;
  ownPath_ = true;
  if (listener.removedStale) twmodem::Log("removed stale socket %s", path.c_str());
  return true;
}

void ServedLine::CloseClients(const char* why) {
  CloseFd(next_);
  if (serial_ >= 0) CloseSerial(why);
}

void ServedLine::CloseListener() {
  CloseFd(listener_);
  if (ownPath_) unlink(path.c_str());
  ownPath_ = false;
}

void ServedLine::AddTo(PollSet& set) {
  set.Add(listener_, true, false, [this](const PollSet::Ready& ready) {
    AcceptSerial(ready.now);
    Apply();
  });
  // A client gone reads as ready for ever: it is left out while its rest waits for room.
  const bool room = RoomForSerial();
  const bool gone = !room && serial_ >= 0 && PeerLeft(serial_);
  if (gone) NoteCallerTook(set.Before());
  const bool readNow = room || (gone && CallerStalled(set.Before()));
  // The kernel's queue for him going down wakes nothing: it is looked at while he is waited
  // for.
  if (gone && !readNow && caller) set.Until(set.Before() + kCallerStall / 10);
  set.Add(gone && !readNow ? -1 : serial_, readNow, !serialOut_.Empty(),
          [this, fd = serial_, readNow](const PollSet::Ready& ready) {
            if (serial_ == fd) {
              if (ready.readable && readNow) ReadSerial(ready.now);
              if (serial_ >= 0 && ready.writable && !serialOut_.Flush(serial_)) {
                SerialWriteFailed();
              }
            }
            Apply();
          });
  if (caller) {
    set.Add(caller->fd, RoomForCaller(), !caller->out.Empty(),
            [this, fd = caller->fd](const PollSet::Ready& ready) {
              if (caller && caller->fd == fd) {
                if (ready.readable) ReadCaller(ready.now);
                if (caller && caller->fd >= 0 && ready.writable &&
                    !caller->out.Flush(caller->fd)) {
                  CallerLeft("broke off", ready.now);
                }
                PaceSerial();
              }
              Apply();
            });
  }
  set.Until(modem.NextDeadline());
  if (next_ >= 0) set.Until(nextDeadline_);
}

void ServedLine::Tick(Time now) {
  NoteCallerTook(now);
  if (next_ >= 0 && now >= nextDeadline_ && serial_ >= 0) {
    CloseSerial("closed its end, and what it sent was not read in time");
  }
  for (int i = 0; i < kTicksPerRound; ++i) {
    auto deadline = modem.NextDeadline();
    if (!deadline || *deadline > now) break;
    modem.Tick(now);
    Apply();
  }
}

// Whether the caller may be read: there is room for what he sends on its way to the DTE.
bool ServedLine::RoomForCaller() const {
  // What a client that suspended our output has not taken counts as what it has not read.
  if (server_) return serialOut_.Size() + server_->HeldBytes() <= kStopReadingAbove;
  return backlog_.size() + kReadSize <= kBacklogLimit;
}

// He takes bytes when the modem's buffer for him or the kernel's queue goes down (the socket
// turns writable only once much of a large queue is free, seconds apart for a slow reader).
void ServedLine::NoteCallerTook(Time now) {
  if (!caller) return;
  const int unsent = caller->fd >= 0 ? UnsentBytes(caller->fd) : 0;
  if (caller->out.Empty() || caller->out.Sent() != caller->sentSeen ||
      unsent < caller->unsentSeen) {
    caller->tookAt = now;
  }
  caller->sentSeen = caller->out.Sent();
  caller->unsentSeen = unsent;
}

bool ServedLine::CallerStalled(Time now) const {
  return caller && !caller->out.Empty() && now - caller->tookAt >= kCallerStall;
}

// Whether the serial client may be read: what it sends still fits on the way to the caller.
bool ServedLine::RoomForSerial() const {
  return !(caller && caller->out.Size() > kStopReadingAbove);
}

void ServedLine::PaceSerial() {
  if (!server_) return;
  const std::size_t queued = caller && caller->fd >= 0 ? caller->out.Size() : 0;
  if (queued > kPauseAbove) {
    if (server_->PauseClient(true))
      Log("the caller is behind by %zu bytes: serial client paused", queued);
  } else if (queued < kResumeBelow) {
    if (server_->PauseClient(false)) Log("the caller has caught up: serial client resumed");
  }
  const std::string wire = server_->TakeWire();
  if (serialWriteFailed_) return;  // for nobody
  if (!wire.empty() && !serialOut_.Append(wire)) {
    Log("serial client is not reading: %zu bytes dropped", wire.size());
  }
  if (!serialOut_.Flush(serial_)) SerialWriteFailed();
}

void ServedLine::ToDte(std::string_view bytes, bool online) {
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

void ServedLine::ReadCaller(Time now) {
  char buf[kReadSize];
  const ReadResult got = ReadSome(caller->fd, buf);
  if (got.kind == ReadResult::Kind::Nothing) return;
  if (got.kind != ReadResult::Kind::Data) {
    CallerLeft(got.kind == ReadResult::Kind::Ended ? "hung up" : "broke off", now);
    return;
  }
  std::string reply;
  std::vector<std::size_t> breaks;
  std::string data = caller->framing.Receive(got.data, reply, &breaks);
  if (!reply.empty()) caller->out.Append(reply);
  FromCaller(data, breaks, now);
}

// A caller's telnet BREAK is a break on the line to the serial client, in its place among
// the bytes, while the call is online (as a modem passes one on only in a call).
void ServedLine::FromCaller(std::string_view data, const std::vector<std::size_t>& breaks,
                            Time now) {
  std::size_t from = 0;
  for (const std::size_t at : breaks) {
    modem.FromCaller(data.substr(from, at - from), now);
    from = at;
    if (modem.State() != LineState::Online || !server_) continue;
    Apply();  // the bytes before it go first
    server_->NotifyBreak();
  }
  modem.FromCaller(data.substr(from), now);
}

void ServedLine::CallerLeft(const char* why, Time now) {
  DropCaller(why);
  modem.CallerGone(now);
}

std::optional<LineCaller> ServedLine::TakeBackRinging(Time now) {
  if (!caller || caller->scripted || caller->fd < 0 || server_ || next_ >= 0 ||
      modem.State() != LineState::Ringing) {
    return std::nullopt;
  }
  Log("%s rings no more here: the serial client has gone", caller->name.c_str());
  std::optional<LineCaller> back = std::move(caller);
  caller.reset();
  modem.CallerGone(now);
  Apply();
  return back;
}

void ServedLine::DropCaller(const char* why) {
  if (!caller) return;
  Log("%s %s", caller->name.c_str(), why);
  if (caller->fd >= 0) {
    const Time now = ModemClock::now();
    caller->out.Flush(caller->fd);
    if (closing_) {
      NoteCallerTook(now);
      closing_->Take(caller->fd, std::string(caller->out.Pending()),
                     named_ ? path + ": " + caller->name : caller->name, now, caller->tookAt);
      caller->fd = -1;
    } else {
      CloseFd(caller->fd);
    }
  }
  caller.reset();
}

void ServedLine::Apply() {
  ModemOutput out = modem.TakeOutput();
  hunt_.ModemReport(index, out.commandTaken, out.callEnded);
  for (const std::string& note : out.notes) Log("%s", Printable(note).c_str());

  // The lines change where the modem says, among the text: DCD is up when CONNECT arrives.
  std::string_view text = out.toDte;
  std::size_t split = std::min(out.carrierAt, text.size());
  if (split > 0) ToDte(text.substr(0, split), lastDcd_);
  bool dcd = modem.Dcd();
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

  if (!out.toCaller.empty() && caller) {
    if (caller->scripted) {
      Log("switch to %s: %s", caller->name.c_str(), Printable(out.toCaller).c_str());
    } else {
      if (caller->out.Empty()) caller->tookAt = ModemClock::now();  // his wait begins
      if (!caller->out.Append(caller->framing.Send(out.toCaller)))
        Log("%s is not reading: %zu bytes dropped", caller->name.c_str(), out.toCaller.size());
    }
  }
  if (out.dropCaller) DropCaller("cut off: the modem hung up");

  if (caller && caller->fd >= 0) caller->out.Flush(caller->fd);
  PaceSerial();
  if (caller && caller->fd >= 0 && !caller->out.Flush(caller->fd)) {
    CallerLeft("broke off", ModemClock::now());
    Apply();
  }
}

}  // namespace tw::twmodem
