// Telnet (RFC 854) framing shared by every end that speaks it: the Com Port Control client,
// the virtual modem and the tests' Com Port Control server. StreamDecoder splits a byte
// stream from the peer into data, option requests (WILL/WONT/DO/DONT) and subnegotiations
// (SB ... SE) and hands each over in the order it arrived; what to answer is the
// negotiator's (platform/telnet_negotiator.h), from each user's own option table. It is a
// state machine over single bytes, so a command split across reads decodes the same as one
// read whole; a run of data between IACs is found and handed over in one step. IAC IAC is a data 0xFF; other commands (NOP, GA, a stray SE ...) carry nothing
// for a line and are dropped, but for whoever takes BRK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tw::telnet {

inline constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251,
                              kSb = 250, kSe = 240, kBrk = 243;
inline constexpr std::uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3, kComPortOption = 44;

// What the decoder finds in the stream.
class StreamEvents {
 public:
  virtual ~StreamEvents() = default;
  // A run of data bytes, IAC undoubled; a run may come in several pieces.
  virtual void OnData(std::string_view bytes) = 0;
  // verb is kWill, kWont, kDo or kDont.
  virtual void OnRequest(std::uint8_t verb, std::uint8_t option) = 0;
  // IAC SB option body IAC SE, the body's IACs undoubled; never with an empty SB.
  virtual void OnSubnegotiation(std::uint8_t option, std::string_view body) = 0;
  // IAC BRK between the data, where it came: the peer's break key.
  virtual void OnBreak() {}
};

class StreamDecoder {
 public:
  // How a subnegotiation ends when IAC inside it is followed by neither IAC nor SE.
  enum class BrokenSub {
    kEnds,      // it ends there and is handed over as it stands; the byte is spent
    kDropped,   // it is dropped; an option verb is then taken as a request, anything else spent
  };

  // maxSub: the most of a subnegotiation (option byte included) kept; the rest is dropped
  // until it ends, never overrun.
  StreamDecoder(std::size_t maxSub, BrokenSub broken) : maxSub_(maxSub), broken_(broken) {}

  void Feed(std::string_view bytes, StreamEvents& events);

 private:
  enum class State : std::uint8_t { kData, kCommand, kOption, kSub, kSubCommand };
  void EndSub(StreamEvents& events);

  std::size_t maxSub_;
  BrokenSub broken_;
  State state_ = State::kData;
  std::uint8_t verb_ = 0;
  std::string sub_;
};

// Wire form of data bytes: every IAC doubled.
std::string Escape(std::string_view data);
void AppendEscaped(std::string& wire, std::string_view data);

// IAC SB option body IAC SE, option and body escaped.
std::string Subnegotiation(std::uint8_t option, std::string_view body);

}  // namespace tw::telnet
