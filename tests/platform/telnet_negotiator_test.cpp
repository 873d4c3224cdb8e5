// Two option negotiators talking to each other, as two ends of one connection do: whatever
// each offers and whatever each table allows, the talk comes to rest within a few rounds, and
// both ends then agree on what is on.
#include "platform/telnet_negotiator.h"

#include <gtest/gtest.h>

#include <vector>

namespace tw::telnet {
namespace {

class Sink : public Handler {
 public:
  void OnData(std::string_view) override {}
  void OnSubnegotiation(std::uint8_t, std::string_view) override {}
};

struct End {
  std::vector<OptionPolicy> table;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> offers;  // verb, option
};

constexpr std::uint8_t kUnknown = 200;

TEST(TelnetNegotiator, TwoEndsComeToRestAndAgree) {
  const End client{{{kBinary, true, true}, {kComPortOption, true, false}},
                   {{kWill, kBinary}, {kDo, kBinary}, {kWill, kComPortOption}}};
  const End server{{{kBinary, true, true}, {kComPortOption, true, true}}, {}};
  const End caller{{{kBinary, true, true}, {kEcho, true, false}, {kSuppressGoAhead, true, true}},
                   {{kWill, kEcho}, {kWill, kSuppressGoAhead}, {kDo, kSuppressGoAhead}}};
  // Offers everything, both ways, and allows nothing.
  const End refuser{{},
                    {{kWill, kBinary}, {kDo, kBinary}, {kWill, kEcho}, {kDo, kEcho},
                     {kWill, kComPortOption}, {kDo, kComPortOption}, {kDo, kUnknown}}};
  // Allows everything both ways, and offers it all too.
  const End eager{{{kBinary, true, true}, {kEcho, true, true}, {kSuppressGoAhead, true, true},
                   {kComPortOption, true, true}, {kUnknown, true, true}},
                  {{kWill, kBinary}, {kDo, kBinary}, {kWill, kEcho}, {kDo, kEcho},
                   {kDo, kSuppressGoAhead}, {kWill, kComPortOption}, {kDo, kComPortOption},
                   {kWill, kUnknown}}};
  const struct {
    const char* what;
    const End& a;
    const End& b;
  } pairs[] = {
      {"client and server", client, server}, {"client and refuser", client, refuser},
      {"client and eager", client, eager},   {"caller and refuser", caller, refuser},
      {"caller and eager", caller, eager},   {"eager and refuser", eager, refuser},
      {"eager and eager", eager, eager},     {"refuser and refuser", refuser, refuser},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.what);
    Negotiator a(p.a.table), b(p.b.table);
    Sink sink;
    std::string toB, toA;
    for (const auto& [verb, option] : p.a.offers) a.Offer(verb, option, toB);
    for (const auto& [verb, option] : p.b.offers) b.Offer(verb, option, toA);
    int rounds = 0;
    while (!toA.empty() || !toB.empty()) {
      // An offer, its answer, and at most a refusal of what the answer agreed to and
      // that refusal's acknowledgement.
      ASSERT_LE(++rounds, 4) << "still talking";
      std::string nextA, nextB;
      b.Feed(toB, sink, nextA);
      a.Feed(toA, sink, nextB);
      toA.swap(nextA);
      toB.swap(nextB);
    }
    for (int option = 0; option < 256; ++option) {
      const auto o = static_cast<std::uint8_t>(option);
      EXPECT_EQ(a.LocalEnabled(o), b.RemoteEnabled(o)) << option;
      EXPECT_EQ(a.RemoteEnabled(o), b.LocalEnabled(o)) << option;
      EXPECT_FALSE(a.Offered(o, true) || a.Offered(o, false)) << option;  // every offer answered
      EXPECT_FALSE(b.Offered(o, true) || b.Offered(o, false)) << option;
    }
  }
}

}  // namespace
}  // namespace tw::telnet
