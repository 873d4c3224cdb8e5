// Telnet option negotiation over the shared framing decoder (platform/telnet.h), one for
// every end that negotiates: the virtual modem's TCP callers and dialled calls, its Com Port
// Control server, and the switch's Com Port Control client. Each brings its own option table
// saying which options we perform ourselves and which we let the peer perform; requests are
// answered from it. We may also start a negotiation (Offer); the peer's answer to it is taken
// as an answer, not as a request, so it is not answered again (RFC 1143's "want" state).
// Requests are answered only on a change of state, so two ends cannot loop. Data and
// subnegotiations reach a handler in the order they arrived.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/telnet.h"

namespace tw::telnet {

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
  // The peer sent a request (verb is kWill, kWont, kDo or kDont), before it is answered.
  virtual void OnRequest(std::uint8_t /*verb*/, std::uint8_t /*option*/) {}
  // An option was switched on or off on one side after a request of the peer. Called after
  // the answer joined the reply, so what the handler adds there follows it.
  virtual void OnOption(std::uint8_t /*option*/, bool /*local*/, bool /*enabled*/) {}
  // IAC BRK, in its place between the data.
  virtual void OnBreak() {}
};

class Negotiator {
 public:
  // maxSub and broken: how the framing treats a long or broken subnegotiation (see
  // StreamDecoder). By default a longer one is cut at what we understand, and one cut short
  // by another command ends there.
  explicit Negotiator(std::span<const OptionPolicy> policy, std::size_t maxSub = 256,
                      StreamDecoder::BrokenSub broken = StreamDecoder::BrokenSub::kEnds)
      : policy_(policy), framing_(maxSub, broken) {}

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
  // Whether we once offered option on that side and it is off now: the peer refused it, or
  // switched it off since.
  bool Refused(std::uint8_t option, bool local) const {
    return (local ? askedLocal_ : askedRemote_)[option] &&
           (local ? local_ : remote_)[option] == Side::No;
  }

 private:
  struct Events;
  // One side of one option: off, asked for by us and not yet answered, or on.
  enum class Side : std::uint8_t { No, WantYes, Yes };
  void Request(std::uint8_t verb, std::uint8_t option, Handler& handler, std::string& reply);
  const OptionPolicy* Find(std::uint8_t option) const;

  std::span<const OptionPolicy> policy_;
  StreamDecoder framing_;
  Side local_[256] = {};
  Side remote_[256] = {};
  std::bitset<256> askedLocal_, askedRemote_;
};

}  // namespace tw::telnet
