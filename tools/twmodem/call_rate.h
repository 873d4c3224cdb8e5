// How many calls each address has started in the last minute, for the per-address limit, in
// bounded memory that never lets an address through unrecorded.
//
// An IPv4 caller is counted by its address; an IPv6 caller by its /64, the block one
// subscriber is given (an IPv4 address mapped into IPv6 counts as the IPv4 address). Each
// start is kept until it is a minute old and then swept, oldest first, on the next
// question; an address whose starts are all swept is forgotten. When the table holds
// kMaxAddresses addresses, or kMaxStarts starts, with calls in the last minute, a new
// address is refused until room comes: a flood of distinct addresses costs the callers of
// that minute their calls, never the limit its meaning.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/twmodem/hayes_names.h"

namespace tw::twmodem {

inline constexpr std::size_t kMaxAddresses = 4096;
inline constexpr std::size_t kMaxStarts = 65536;

class CallRate {
 public:
  enum class Verdict {
    Allowed,   // recorded as a start
    OverLimit, // the address has started its calls this minute
    Full,      // a new address, and no room to remember it
  };

  CallRate(unsigned callsPerMinute, std::chrono::steady_clock::duration window)
      : limit_(callsPerMinute), window_(window) {}

  Verdict Start(const std::string& address, Time now);

  // The key an address is counted under: the address, or an IPv6 address's /64.
  static std::string KeyOf(const std::string& address);

 private:
  void Sweep(Time now);

  const unsigned limit_;
  const std::chrono::steady_clock::duration window_;
  std::unordered_map<std::string, std::vector<Time>> byKey_;  // each key's starts, oldest first
  struct Kept {
    Time at;
    std::string key;
  };
  std::deque<Kept> byAge_;  // every start kept, oldest first
};

}  // namespace tw::twmodem
