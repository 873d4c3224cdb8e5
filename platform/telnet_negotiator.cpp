#include "platform/telnet_negotiator.h"

#include <algorithm>

namespace tw::telnet {

namespace {

char Byte(std::uint8_t b) { return static_cast<char>(b); }

}  // namespace

const OptionPolicy* Negotiator::Find(std::uint8_t option) const {
  auto it = std::find_if(policy_.begin(), policy_.end(),
                         [option](const OptionPolicy& p) { return p.option == option; });
  return it == policy_.end() ? nullptr : &*it;
}

// The answer to each request: which side it concerns, whether it asks to enable, and the
// verbs that agree and refuse.
void Negotiator::Request(std::uint8_t verb, std::uint8_t option, Handler& handler,
                         std::string& reply) {
  struct Rule {
    std::uint8_t verb;
    bool local;   // DO/DONT concern our side, WILL/WONT the peer's
    bool enable;
    std::uint8_t agree;
    std::uint8_t refuse;
  };
  static constexpr Rule kRules[] = {
      {kWill, false, true, kDo, kDont},
      {kWont, false, false, kDont, kDont},
      {kDo, true, true, kWill, kWont},
      {kDont, true, false, kWont, kWont},
  };
  handler.OnRequest(verb, option);
  const Rule* rule = std::find_if(std::begin(kRules), std::end(kRules),
                                  [verb](const Rule& r) { return r.verb == verb; });
  const OptionPolicy* p = Find(option);
  bool allowed = p && (rule->local ? p->local : p->remote);
  Side& side = rule->local ? local_[option] : remote_[option];

  if (side == Side::WantYes) {
    // The peer's answer to our offer: agreed or refused, it is not answered again.
    side = rule->enable && allowed ? Side::Yes : Side::No;
    if (side == Side::Yes) {
      handler.OnOption(option, rule->local, true);
    } else if (rule->enable) {
      reply += {Byte(kIac), Byte(rule->refuse), Byte(option)};  // agreed to what we refuse
    }
    return;
  }
  if (rule->enable && !allowed) {
    // Refusals are always answered; the peer does not answer a refusal, so no loop.
    reply += {Byte(kIac), Byte(rule->refuse), Byte(option)};
    return;
  }
  const Side wanted = rule->enable ? Side::Yes : Side::No;
  if (side == wanted) return;  // already so: no answer, per RFC 854
  side = wanted;
  reply += {Byte(kIac), Byte(rule->agree), Byte(option)};
  handler.OnOption(option, rule->local, rule->enable);
}

void Negotiator::Offer(std::uint8_t verb, std::uint8_t option, std::string& wire) {
  const bool local = verb == kWill;
  Side& side = local ? local_[option] : remote_[option];
  if (side != Side::No) return;
  side = Side::WantYes;
  (local ? askedLocal_ : askedRemote_).set(option);
  wire += {Byte(kIac), Byte(verb), Byte(option)};
}

// The framing decoder's findings, passed on to the handler; requests answered on the way.
struct Negotiator::Events final : StreamEvents {
  Negotiator& negotiator;
  Handler& handler;
  std::string& reply;
  Events(Negotiator& n, Handler& h, std::string& r) : negotiator(n), handler(h), reply(r) {}
  [[gnu::hot]] void OnData(std::string_view bytes) override { handler.OnData(bytes); }
  void OnRequest(std::uint8_t verb, std::uint8_t option) override {
    negotiator.Request(verb, option, handler, reply);
  }
  void OnSubnegotiation(std::uint8_t option, std::string_view body) override {
    handler.OnSubnegotiation(option, body);
  }
  void OnBreak() override { handler.OnBreak(); }
};

[[gnu::hot]] void Negotiator::Feed(std::string_view bytes, Handler& handler, std::string& reply) {
  Events events(*this, handler, reply);
  framing_.Feed(bytes, events);
}

}  // namespace tw::telnet
