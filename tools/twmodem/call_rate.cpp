/*
 * Decides whether a call may start by looking up recent starts under a normalized key. Start
 * sweeps first, so its limits count only starts younger than the window, and an allowed start goes
 * into both containers, a refused one into neither.
 */
#include "tools/twmodem/call_rate.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace tw::twmodem {

std::string CallRate::KeyOf(const std::string& address) {
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.c_str(), &v6) != 1) return address;
  char text[INET6_ADDRSTRLEN] = {};
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof text);
    return text;
  }
  // Clearing the low 8 bytes gives 2001:db8:1:2::5 and 2001:db8:1:2::9 one key, 2001:db8:1:2::/64.
  std::memset(&v6.s6_addr[8], 0, 8);
  inet_ntop(AF_INET6, &v6, text, sizeof text);
  return std::string(text) + "/64";
}

void CallRate::Sweep(Time now) {
  while (!byAge_.empty() && now - byAge_.front().at >= window_) {
    auto it = byKey_.find(byAge_.front().key);
    if (it != byKey_.end()) {
      std::vector<Time>& times = it->second;
      // This drops all the key's expired times at once, so a later entry in byAge_ may find its
      // key gone.
      times.erase(times.begin(), std::find_if(times.begin(), times.end(), [&](Time t) {
                    return now - t < window_;
                  }));
      if (times.empty()) byKey_.erase(it);
    }
    byAge_.pop_front();
  }
}

CallRate::Verdict CallRate::Start(const std::string& address, Time now) {
  Sweep(now);
  const std::string key = KeyOf(address);
  auto it = byKey_.find(key);
  if (it != byKey_.end() && it->second.size() >= limit_) return Verdict::OverLimit;
  if (byAge_.size() >= kMaxStarts || (it == byKey_.end() && byKey_.size() >= kMaxAddresses))
    return Verdict::Full;
  if (it == byKey_.end()) it = byKey_.emplace(key, std::vector<Time>{}).first;
  it->second.push_back(now);
  byAge_.push_back({now, key});
  return Verdict::Allowed;
}

}  // namespace tw::twmodem
