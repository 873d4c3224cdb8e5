// The virtual modem's telnet negotiation over the shared framing decoder (platform/telnet.h),
// which splits bytes from the peer into data, option requests (WILL/WONT/DO/DONT) and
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

#include "platform/telnet.h"

namespace tw::twmodem::telnet {

// The numbers and the wire helpers (Escape, AppendEscaped, Subnegotiation) are the shared ones.
using namespace tw::telnet;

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
  // IAC BRK, in its place between the data.
  virtual void OnBreak() {}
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
  // Whether our offer of option (local: WILL, else DO) still waits for the peer's answer.
  bool Offered(std::uint8_t option, bool local) const {
    return (local ? local_ : remote_)[option] == Side::WantYes;
  }

 private:
  struct Events;
  // One side of one option: off, asked for by us and not yet answered, or on.
  enum class Side : std::uint8_t { No, WantYes, Yes };
  void Request(std::uint8_t verb, std::uint8_t option, Handler& handler, std::string& reply);
  const OptionPolicy* Find(std::uint8_t option) const;

  std::span<const OptionPolicy> policy_;
  // A subnegotiation longer than we understand is cut; one cut short by another command
  // ends there.
  StreamDecoder framing_{256, StreamDecoder::BrokenSub::kEnds};
  Side local_[256] = {};
  Side remote_[256] = {};
};

}  // namespace tw::twmodem::telnet
