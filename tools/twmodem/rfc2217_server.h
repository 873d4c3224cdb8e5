// The server end of Telnet Com Port Control (RFC 2217) for one client connection, as a pure
// byte parser. Wire bytes from the client go in; out come, in order, the serial data and the
// control changes the client asked for, while every answer owed to the client (option
// replies, acknowledgements, modem-state notifications) and the escaped serial data we send
// join one outgoing wire buffer in the order they arose. We agree to BINARY both ways and to
// COM-PORT-OPTION; every other option is refused. Client-to-server subcommands 0..12 are
// decoded through a table; each SET-* is acknowledged with the server code (code + 100) and
// the value now in force. The port settings are only remembered: the line is virtual.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rfc2217.h"
#include "platform/telnet_negotiator.h"

namespace tw::twmodem {

// What the client did, in the order it did it.
struct ComEvent {
  enum class Kind : std::uint8_t {
    Data,          // serial bytes for the modem (text)
    Dtr,           // value 1 raised, 0 dropped
    Rts,           // likewise
    Break,         // likewise
    BaudRate,      // value: bits per second
    DataSize,      // value: bits
    Parity,        // value: RFC 2217 code (1 none, 2 odd, 3 even, 4 mark, 5 space)
    StopSize,      // value: RFC 2217 code (1, 2, 3 = 1.5)
    Purge,         // value: 1 receive, 2 transmit, 3 both
    ModemMask,     // value: the new mask
    Signature,     // text: the client's signature
    ComPortOn,     // the client may now send com port commands
    Unknown,       // value: a subcommand we do not know or could not read
  };
  Kind kind;
  std::uint32_t value = 0;
  std::string text;
};

class Rfc2217Server : private telnet::Handler {
 public:
  // dtr: the line as the previous connection left it, for the client's DTR query.
  explicit Rfc2217Server(bool dtr = false, std::string signature = "twmodem");

  // Wire bytes from the client.
  std::vector<ComEvent> Receive(std::string_view wire);

  // Serial bytes for the client (held while the client suspended our output).
  void SendData(std::string_view data);

  // The modem lines as they are now. A change in a line the client's mask covers is sent as
  // NOTIFY-MODEMSTATE with the delta bits for what changed.
  void SetModemLines(bool dcd, bool cts, bool dsr = true);

  // A break received on the line, after the data sent before it: NOTIFY-LINESTATE with the
  // break-detect bit, for a client whose line-state mask asks for it.
  void NotifyBreak();

  // Asks the client to stop sending data, or to go on (FLOWCONTROL-SUSPEND / -RESUME), as a
  // modem whose buffer toward the far end is full drops CTS. Said only on a change, which
  // the result tells.
  bool PauseClient(bool pause);

  // The wire bytes owed to the client, oldest first.
  std::string TakeWire();

  bool ComPortEnabled() const;
  bool Binary() const;
  bool OutputSuspended() const { return suspended_; }
  // Serial bytes held while the client suspended our output, not yet on the wire.
  std::size_t HeldBytes() const { return held_.size(); }

 private:
  void OnData(std::string_view bytes) override;
  void OnSubnegotiation(std::uint8_t option, std::string_view body) override;
  void OnOption(std::uint8_t option, bool local, bool enabled) override;

  void Push(ComEvent::Kind kind, std::uint32_t value = 0, std::string text = {});
  void Reply(std::uint8_t code, std::string_view value);
  void Notify(std::uint8_t deltas);

  struct Command;
  using Run = void (Rfc2217Server::*)(std::uint8_t code, std::string_view value);
  void Signature(std::uint8_t code, std::string_view value);
  void BaudRate(std::uint8_t code, std::string_view value);
  void Setting(std::uint8_t code, std::string_view value);
  void Control(std::uint8_t code, std::string_view value);
  void Suspend(std::uint8_t code, std::string_view value);
  void Mask(std::uint8_t code, std::string_view value);
  void Purge(std::uint8_t code, std::string_view value);
  void Ignore(std::uint8_t code, std::string_view value);

  telnet::Negotiator negotiator_;
  std::string signature_;
  std::string wire_;
  std::string held_;  // data while suspended
  std::vector<ComEvent> events_;
  bool suspended_ = false;
  bool clientPaused_ = false;

  bool announced_ = false;  // the first modem state went out when the option came on

  std::uint8_t lines_ = rfc2217::kModemCts | rfc2217::kModemDsr;
  std::uint8_t modemMask_ = 0xff;
  std::uint8_t lineMask_ = 0;
  std::uint32_t baud_ = 38400;
  std::uint8_t dataSize_ = 8, parity_ = rfc2217::kParityNone, stopSize_ = rfc2217::kStopBits1;
  // SET-CONTROL state per group, as the code that set it: outbound flow, BREAK, DTR, RTS,
  // inbound flow.
  std::uint8_t control_[5] = {rfc2217::kFlowNone, rfc2217::kBreakOff, rfc2217::kDtrOff,
                              rfc2217::kRtsOff, rfc2217::kInboundFlowNone};
};

}  // namespace tw::twmodem
