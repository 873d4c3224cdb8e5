// The client side of Telnet Com Port Control (RFC 2217) as a pure byte codec: it owns no
// socket, so every byte it takes and makes can be tested and fuzzed on its own.
//
// What it speaks: BINARY (option 0) both ways and COM-PORT-OPTION (44) from our side; it
// refuses every other option (WONT for DO, DONT for WILL) and answers a request only when it
// changes the option's state, so two ends cannot loop (telnet::Negotiator, with the client's
// option table). Once the far end says DO 44 it asks for modem-state notifications
// (SET-MODEMSTATE-MASK) and raises DTR and RTS (SET-CONTROL).
// A control line's value goes out only when it differs from the one last sent: the driver
// raises DTR before every byte, which costs nothing on a UART but would be a message on the
// wire for each byte. The far end keeps a value until told another, so nothing is lost.
// From the far end it takes NOTIFY-MODEMSTATE (107) for DCD (0x80) and CTS (0x10), and
// FLOWCONTROL-SUSPEND / -RESUME (108 / 109) as a transmitter that cannot take bytes. An IAC
// in data is doubled on the way out and undoubled on the way in. Subnegotiations longer than
// the codec keeps are cut, never overrun; stray commands are ignored.
//
// Until the first notification CTS reads present and DCD absent.
//
// A server whose line another client holds may answer, before any telnet command, with one
// text line "BUSY: the line is held by PID (NAME)" and CR LF, and close: BusyNotice then
// gives that line's text after "BUSY: ", and the opener need wait for no negotiation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/line.h"
#include "platform/telnet_negotiator.h"

namespace tw {

class Rfc2217Client : private telnet::Handler {
 public:
  Rfc2217Client();

  // What the codec makes of bytes from the far end.
  struct Received {
    std::string data;   // the line's data bytes, in order
    std::string reply;  // telnet bytes to send back
    // Each break the far end told of (NOTIFY-LINESTATE, break detected): where in data it fell.
    std::vector<std::size_t> breaks;
  };

  // The first bytes to send: WILL and DO BINARY, WILL COM-PORT-OPTION.
  std::string Opening();

  // Takes bytes from the far end, in any split.
  Received Take(const std::uint8_t* bytes, std::size_t n);
  Received Take(const std::string& bytes) {
    return Take(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }

  // A data byte as it goes on the wire.
  static std::string EncodeData(std::uint8_t byte);
  // A block of data bytes as it goes on the wire, every IAC doubled.
  static std::string EncodeData(const std::uint8_t* bytes, std::size_t n);
  // A COM-PORT-OPTION subnegotiation with one value byte, an IAC in it doubled.
  static std::string Command(std::uint8_t command, std::uint8_t value);

  // DTR and RTS raised, once COM-PORT-OPTION is on (empty before: it is sent when it comes
  // on), and only what changes: empty when both are up already.
  std::string RaiseDtrRts();
  std::string DropDtr();

  // Asks the far end to tell of each break it receives (SET-LINESTATE-MASK with break-detect),
  // now when COM-PORT-OPTION is on (else empty) and again whenever it comes on.
  std::string ReportBreaks();

  // The line's rate and format as the four commands that set them: SET-BAUDRATE (four bytes,
  // most significant first), SET-DATASIZE, SET-PARITY and SET-STOPSIZE.
  static std::string SettingsCommands(const LineSettings& settings);
  // The same settings as the far end answers them, for comparing with what it said.
  struct SettingsAnswer {
    std::uint32_t baud = 0;
    std::uint8_t dataSize = 0, parity = 0, stopSize = 0;  // 0 until answered
    bool operator==(const SettingsAnswer&) const = default;
  };
  static SettingsAnswer Expected(const LineSettings& settings);
  // The far end's last answers to the four commands.
  const SettingsAnswer& SettingsHeard() const { return settingsHeard_; }
  void ForgetSettingsHeard() { settingsHeard_ = {}; }

  bool ComPortEnabled() const { return negotiator_.LocalEnabled(telnet::kComPortOption); }
  // We offered COM-PORT-OPTION and it is off: refused, or switched off since.
  bool ComPortRefused() const { return negotiator_.Refused(telnet::kComPortOption, true); }
  ModemLines Lines() const { return lines_; }
  // Whether the far end has notified its modem state at least once.
  bool ModemStateKnown() const { return modemStateKnown_; }
  bool Suspended() const { return suspended_; }
  // The server's busy notice ("the line is held by 4711 (twline)"), empty when none came.
  const std::string& BusyNotice() const { return busy_; }

  // The most a subnegotiation keeps; the rest of a longer one is dropped.
  static constexpr std::size_t kMaxSubnegotiation = 64;

  // The most data taken before the far end agrees to COM-PORT-OPTION (a modem's greeting
  // is far less); beyond it every further byte is dropped and EarlyFlood holds, for the
  // line to fail on.
  static constexpr std::size_t kMaxEarlyData = 64 * 1024;
  bool EarlyFlood() const { return earlyData_ > kMaxEarlyData; }

 private:
  // A control line as last told to the far end; kUnknown until told, and again whenever
  // COM-PORT-OPTION goes off, so the next agreement sends it afresh.
  enum class Sent { kUnknown, kOn, kOff };

  // The SET-CONTROL that makes the line `want`, or nothing when it is so already.
  std::string Control(Sent& line, Sent want, std::uint8_t onValue, std::uint8_t offValue);

  // What the negotiator finds, into out_.
  void OnData(std::string_view bytes) override;
  void OnRequest(std::uint8_t verb, std::uint8_t option) override;
  void OnSubnegotiation(std::uint8_t option, std::string_view body) override;
  void OnOption(std::uint8_t option, bool local, bool enabled) override;

  // An unterminated subnegotiation is dropped, and a request that cut it taken as it stands.
  telnet::Negotiator negotiator_;
  Received* out_ = nullptr;  // while Take runs
  ModemLines lines_{false, true};
  bool suspended_ = false;
  bool modemStateKnown_ = false;
  SettingsAnswer settingsHeard_;
  // The plain bytes that came before any telnet command, kept (up to a line's worth) to find
  // a busy notice in; prefaceOver_ ends the looking (a command came, or other data).
  std::string preface_, busy_;
  bool prefaceOver_ = false;
  Sent dtr_ = Sent::kUnknown, rts_ = Sent::kUnknown;
  bool agreed_ = false;        // COM-PORT-OPTION has been on
  bool reportBreaks_ = false;  // ReportBreaks was asked for
  std::size_t earlyData_ = 0;  // data bytes before that, counted to a bound
};

}  // namespace tw
