// The framing of a caller that dialled in over TCP. A telnet client is the usual caller, so
// by default the connection is read as Telnet, set up the way a BBS's telnet front door sets
// it up: on connect we offer to echo (WILL ECHO) and to suppress go-ahead both ways (WILL and
// DO SUPPRESS-GO-AHEAD), which puts the caller's telnet in character mode with remote echo,
// so a key reaches the BBS as it is typed and shows once, as the BBS echoes it. BINARY is
// agreed whichever way the caller asks for it, and then asked for the other way too, so the
// call is 8-bit both ways. Every other option is refused. Until the caller sends binary, its
// Enter (CR NUL or CR LF on the wire) arrives as a lone CR, as from a modem's keyboard. IAC
// IAC is a data 0xFF, a BREAK is told where it fell (a break on the line for the BBS),
// subnegotiations and other commands are dropped, and 0xFF going to the
// caller is doubled; until we send binary, a lone CR going to the caller is CR NUL. Raw framing passes bytes untouched both ways and says nothing, for plain
// TCP clients that send binary.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/telnet_negotiator.h"

namespace tw::twmodem {

class CallerFraming : private telnet::Handler {
 public:
  explicit CallerFraming(bool telnetFraming);

  // What goes to the caller the moment it connects: our option offers (empty when raw).
  std::string Opening();
  // Wire bytes from the caller: returns the data; answers owed to the caller join reply.
  // With breaks, each telnet BREAK (IAC BRK) adds where in the data it fell.
  std::string Receive(std::string_view wire, std::string& reply,
                      std::vector<std::size_t>* breaks = nullptr);
  // The wire form of data for the caller.
  std::string Send(std::string_view data) const;

  // Whether the caller has answered at least one of the offers Opening made: a telnet
  // client does at once, a program that merely connects never does.
  bool AnsweredOffer() const;

  bool CallerSendsBinary() const { return negotiator_.RemoteEnabled(telnet::kBinary); }
  bool WeSendBinary() const { return negotiator_.LocalEnabled(telnet::kBinary); }

 private:
  void OnData(std::string_view bytes) override;
  void OnSubnegotiation(std::uint8_t, std::string_view) override {}
  void OnOption(std::uint8_t option, bool local, bool enabled) override;
  void OnBreak() override;

  bool telnet_;
  telnet::Negotiator negotiator_;
  std::string data_;
  std::vector<std::size_t> breaks_;  // while Receive runs
  std::string* reply_ = nullptr;  // while Receive runs: where OnOption's offers go
  bool afterCr_ = false;          // the last data byte was a CR of the caller's Enter
  bool opened_ = false;           // Opening made its offers
};

}  // namespace tw::twmodem
