// The far end of a call the modem dialled, as a byte stream: its framing (a telnet client
// that agrees BINARY both ways and suppresses go-ahead, or raw TCP) and the moment it answers.
// A far end answers with its first byte of data, since a BBS's front door greets at once
// while negotiation is only its telnet talking; for a far end that waits for the caller to
// speak first the connection itself may count (answerOnConnect). A far end that has no line
// for us says "BUSY" and closes before answering, so data that could still be that word is
// held back until it is plainly something else; the close then reports BUSY.
#pragma once

#include <string>
#include <string_view>

#include "platform/telnet_negotiator.h"

namespace tw::twmodem {

class DialCall : private telnet::Handler {
 public:
  DialCall(bool telnetFraming, bool answerOnConnect);

  // The TCP connection is up: our option offers for the far end (empty when raw).
  std::string Connected();
  // Wire bytes from the far end: the data for the DTE, once it has answered (what came
  // before, held, comes first); answers owed to the far end join reply.
  std::string Receive(std::string_view wire, std::string& reply);
  // The wire form of the DTE's data for the far end.
  std::string Send(std::string_view data) const;

  bool Answered() const { return answered_; }
  // The far end closed before it answered: did it say BUSY?
  bool SaidBusy() const;

 private:
  void OnData(std::string_view bytes) override;
  void OnSubnegotiation(std::uint8_t, std::string_view) override {}

  bool telnet_;
  bool answerOnConnect_;
  bool answered_ = false;
  telnet::Negotiator negotiator_;
  std::string data_;      // decoded in this Receive
  std::string held_;      // data before the answer, while it may still be "BUSY"
  bool afterCr_ = false;  // a NUL after CR is the far end's non-binary line end
};

}  // namespace tw::twmodem
