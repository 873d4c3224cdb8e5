// The framing of a caller that dialled in over TCP. A telnet client is the usual caller, so
// by default the connection is read as Telnet: IAC IAC is a data 0xFF, every option the
// caller asks for is refused, subnegotiations and other commands are dropped, and 0xFF
// going to the caller is doubled. Raw framing passes bytes untouched both ways, for plain
// TCP clients that send binary.
#pragma once

#include <string>
#include <string_view>

#include "tools/twmodem/telnet.h"

namespace tw::twmodem {

class CallerFraming : private telnet::Handler {
 public:
  explicit CallerFraming(bool telnetFraming) : telnet_(telnetFraming), decoder_({}) {}

  // Wire bytes from the caller: returns the data; answers owed to the caller join reply.
  std::string Receive(std::string_view wire, std::string& reply);
  // The wire form of data for the caller.
  std::string Send(std::string_view data) const;

 private:
  void OnData(std::string_view bytes) override { data_ += bytes; }
  void OnSubnegotiation(std::uint8_t, std::string_view) override {}

  bool telnet_;
  telnet::Decoder decoder_;
  std::string data_;
};

}  // namespace tw::twmodem
