// Telnet framing (RFC 854) as a pure byte decoder. Bytes from the peer pass through a small
// state machine: plain data, IAC commands, option requests (WILL/WONT/DO/DONT) and
// subnegotiations (SB ... SE). Requests are answered from an option table saying which
// options we perform ourselves and which we let the peer perform. We may also start a
// negotiation (Offer); the peer's answer to it is taken as an answer, not as a request, so it
// is not answered again (RFC 1143's "want" state). Requests are answered only on a change of
// state, so two ends cannot loop. Data and subnegotiations reach a handler in the order they
// arrived.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw::twmodem::telnet {

inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;

inline constexpr std::uint8_t kOptBinary = 0;
inline constexpr std::uint8_t kOptEcho = 1;
inline constexpr std::uint8_t kOptSuppressGoAhead = 3;
inline constexpr std::uint8_t kOptComPort = 44;

// Which side may perform an option: "local" is us (we answer DO with WILL), "remote" is
// the peer (we answer WILL with DO). Options not listed are refused both ways.
struct OptionPolicy {
  std::uint8_t option;
  bool local;
  bool remote;
};

class Handler {
 public:
  virtual ~Handler() = default;
  virtual void OnData(std::string_view bytes) = 0;
  virtual void OnSubnegotiation(std::uint8_t option, std::string_view body) = 0;
  // An option was switched on or off on one side after a request of the peer.
  virtual void OnOption(std::uint8_t /*option*/, bool /*local*/, bool /*enabled*/) {}
};

class Decoder {
 public:
  explicit Decoder(std::span<const OptionPolicy> policy) : policy_(policy) {}

  // Decodes bytes from the peer; answers owed to the peer go to reply (wire form).
  void Feed(std::string_view bytes, Handler& handler, std::string& reply);

  // Starts a negotiation: WILL (we would perform option) or DO (we ask the peer to), in
  // wire form onto wire. Nothing when the option is already on or asked for on that side.
  void Offer(std::uint8_t verb, std::uint8_t option, std::string& wire);

  bool LocalEnabled(std::uint8_t option) const { return local_[option] == Side::Yes; }
  bool RemoteEnabled(std::uint8_t option) const { return remote_[option] == Side::Yes; }

 private:
  enum class State : std::uint8_t { Data, Iac, Option, Sub, SubIac };
  // One side of one option: off, asked for by us and not yet answered, or on.
  enum class Side : std::uint8_t { No, WantYes, Yes };
  void Request(std::uint8_t verb, std::uint8_t option, Handler& handler, std::string& reply);
  const OptionPolicy* Find(std::uint8_t option) const;

  std::span<const OptionPolicy> policy_;
  State state_ = State::Data;
  std::uint8_t verb_ = 0;
  std::string sub_;
  Side local_[256] = {};
  Side remote_[256] = {};
};

// Wire form of data bytes: every IAC doubled.
std::string Escape(std::string_view data);
void AppendEscaped(std::string& wire, std::string_view data);

// IAC SB option body IAC SE, the body escaped.
std::string Subnegotiation(std::uint8_t option, std::string_view body);

}  // namespace tw::twmodem::telnet
