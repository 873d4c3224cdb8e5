// The line's serial client: taken, read, closed, and handed over to the next.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "tools/twmodem/line_holder.h"
#include "tools/twmodem/read_some.h"
#include "tools/twmodem/script.h"
#include "tools/twmodem/served_line.h"

namespace tw::twmodem {

namespace {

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

void ServedLine::AcceptSerial(Time now) {
  int fd = AcceptConnection(listener_);
  if (fd < 0) return;
  if (serial_ < 0) {
    TakeSerial(fd);
    return;
  }
  if (next_ < 0 && PeerLeft(serial_)) {
    Log("a serial client waits for the one leaving the line");
    next_ = fd;
    nextDeadline_ = now + kHandOverWait;
    return;
  }
  const std::string notice = HeldNotice(holder_);
  send(fd, notice.data(), notice.size(), MSG_NOSIGNAL);
  // What it has sent already is read and dropped, so the close is an end after the notice
  // and not a reset that could overtake it.
  char drop[kReadSize];
  for (int i = 0; i < 16 && ReadSome(fd, drop).kind == ReadResult::Kind::Data; ++i) {}
  shutdown(fd, SHUT_WR);
  close(fd);
  Log("another serial client: told %s", Printable(notice.substr(0, notice.size() - 2)).c_str());
}

void ServedLine::TakeSerial(int fd) {
  serial_ = fd;
  holder_ = PeerPid(fd);
  hunt_.ClientConnected(index);
  server_.emplace(modem.Dtr());
  server_->SetModemLines(modem.Dcd(), true);
  Log("serial client connected (DCD %s, DTR %s)", OnOff(modem.Dcd()), OnOff(modem.Dtr()));
  if (!backlog_.empty()) {
    Log("delivering %zu bytes held while no client was connected", backlog_.size());
    server_->SendData(backlog_);
    backlog_.clear();
  }
  backlogFull_ = false;
}

void ServedLine::ReadSerial(Time now) {
  char buf[kReadSize];
  const ReadResult got = ReadSome(serial_, buf);
  switch (got.kind) {
    case ReadResult::Kind::Data:
      break;
    case ReadResult::Kind::Nothing:
      if (serialWriteFailed_) CloseSerial("broke off");
      return;
    case ReadResult::Kind::Ended:
      CloseSerial(serialWriteFailed_ ? "broke off" : "disconnected");
      return;
    case ReadResult::Kind::Broken:
      CloseSerial("broke off");
      return;
  }
  for (const ComEvent& e : server_->Receive(got.data)) {
    switch (e.kind) {
      case ComEvent::Kind::Data:
        modem.FromDte(e.text, now);
        break;
      case ComEvent::Kind::Dtr:
        Log("DTR %s", OnOff(e.value != 0));
        modem.SetDtr(e.value != 0, now);
        break;
      case ComEvent::Kind::Signature:
        Log("client signature \"%s\"", Printable(e.text).c_str());
        break;
      default: {
        auto name = std::find_if(std::begin(kEventNames), std::end(kEventNames),
                                 [&e](const EventName& en) { return en.kind == e.kind; });
        if (name != std::end(kEventNames)) {
          char text[96];
          std::snprintf(text, sizeof text, name->format, e.value);
          Log("%s", text);
        }
        break;
      }
    }
    Apply();
  }
}

void ServedLine::CloseSerial(const char* why) {
  Log("serial client %s; DTR stays %s, DCD %s", why, OnOff(modem.Dtr()), OnOff(modem.Dcd()));
  CloseFd(serial_);
  server_.reset();
  serialOut_.Clear();
  serialWriteFailed_ = false;
  holder_ = 0;
  if (next_ >= 0) {
    const int next = next_;
    next_ = -1;
    TakeSerial(next);
  }
}

// A client that closes the moment it has set its lines (a switch that stops at once) makes
// the answer fail: it is not closed yet, for the bytes it sent before it went are still to
// be read, and the DTR it left is in them. The socket reads as ended once they are taken.
void ServedLine::SerialWriteFailed() {
  serialWriteFailed_ = true;
  serialOut_.Clear();
}

}  // namespace tw::twmodem
