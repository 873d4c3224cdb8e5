#include "tools/twmodem/telnet.h"

#include <algorithm>

namespace tw::twmodem::telnet {

namespace {

// A subnegotiation longer than this is not one we understand; the rest is dropped until SE.
constexpr std::size_t kSubLimit = 256;

char Byte(std::uint8_t b) { return static_cast<char>(b); }

}  // namespace

const OptionPolicy* Decoder::Find(std::uint8_t option) const {
  auto it = std::find_if(policy_.begin(), policy_.end(),
                         [option](const OptionPolicy& p) { return p.option == option; });
  return it == policy_.end() ? nullptr : &*it;
}

// The answer to each request: which side it concerns, whether it asks to enable, and the
// verbs that agree and refuse.
void Decoder::Request(std::uint8_t verb, std::uint8_t option, Handler& handler,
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

void Decoder::Offer(std::uint8_t verb, std::uint8_t option, std::string& wire) {
  Side& side = verb == kWill ? local_[option] : remote_[option];
  if (side != Side::No) return;
  side = Side::WantYes;
  wire += {Byte(kIac), Byte(verb), Byte(option)};
}

void Decoder::Feed(std::string_view bytes, Handler& handler, std::string& reply) {
  std::size_t runStart = 0;  // start of a run of plain data, handed over in one piece
  auto flush = [&](std::size_t end) {
    if (end > runStart) handler.OnData(bytes.substr(runStart, end - runStart));
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<std::uint8_t>(bytes[i]);
    switch (state_) {
      case State::Data:
        if (b == kIac) {
          flush(i);
          state_ = State::Iac;
        }
        continue;
      case State::Iac:
        if (b == kIac) {
          handler.OnData(std::string_view("\xff", 1));
          state_ = State::Data;
        } else if (b >= kWill && b <= kDont) {
          verb_ = b;
          state_ = State::Option;
        } else if (b == kSb) {
          sub_.clear();
          state_ = State::Sub;
        } else {
          state_ = State::Data;  // NOP, GA, BRK, AYT and the rest carry nothing for a line
        }
        break;
      case State::Option:
        Request(verb_, b, handler, reply);
        state_ = State::Data;
        break;
      case State::Sub:
        if (b == kIac) {
          state_ = State::SubIac;
        } else if (sub_.size() < kSubLimit) {
          sub_ += static_cast<char>(b);
        }
        break;
      case State::SubIac:
        if (b == kIac) {
          if (sub_.size() < kSubLimit) sub_ += static_cast<char>(b);
          state_ = State::Sub;
        } else {
          // SE ends it; anything else is a broken subnegotiation, ended the same way.
          if (!sub_.empty()) {
            handler.OnSubnegotiation(static_cast<std::uint8_t>(sub_[0]),
                                     std::string_view(sub_).substr(1));
          }
          state_ = State::Data;
        }
        break;
    }
    runStart = i + 1;
  }
  if (state_ == State::Data) flush(bytes.size());
}

void AppendEscaped(std::string& wire, std::string_view data) {
  for (char c : data) {
    wire += c;
    if (static_cast<std::uint8_t>(c) == kIac) wire += c;
  }
}

std::string Escape(std::string_view data) {
  std::string wire;
  wire.reserve(data.size());
  AppendEscaped(wire, data);
  return wire;
}

std::string Subnegotiation(std::uint8_t option, std::string_view body) {
  std::string wire{Byte(kIac), Byte(kSb)};
  AppendEscaped(wire, std::string_view(reinterpret_cast<const char*>(&option), 1));
  AppendEscaped(wire, body);
  wire += {Byte(kIac), Byte(kSe)};
  return wire;
}

}  // namespace tw::twmodem::telnet
