#include "tools/twmodem/hunt.h"

#include <algorithm>

namespace tw::twmodem {

Hunt::Hunt(std::size_t lines, HuntRules rules)
    : rules_(rules), lines_(lines), rate_(rules.callsPerMinute, kRateWindow) {}

void Hunt::ClientConnected(std::size_t line) { lines_[line].heard = false; }

void Hunt::ModemReport(std::size_t line, bool commandTaken, bool callEnded) {
  // The modem cleared commandTaken when a call ended after it, so this order is the one the
  // two happened in.
  if (callEnded) lines_[line].heard = false;
  if (commandTaken) lines_[line].heard = true;
}

bool Hunt::Listens(std::size_t line, const LineNow& now) const {
  return now.client && now.dtr && now.idle && lines_[line].heard;
}

Hunt::Admission Hunt::Arrive(CallerKey caller, const std::string& address, bool loopback,
                             Time now, bool held) {
  if (rules_.callsPerMinute > 0 && (!loopback || rules_.limitLoopback)) {
    switch (rate_.Start(address, now)) {
      case CallRate::Verdict::Allowed: break;
      case CallRate::Verdict::OverLimit: return Admission::OverLimit;
      case CallRate::Verdict::Full: return Admission::Full;
    }
  }
  const auto screened = std::count_if(prospects_.begin(), prospects_.end(),
                                      [](const Prospect& p) { return !p.waiting; });
  if (static_cast<std::size_t>(screened) >= kMaxScreened) {
    // In order of arrival: the first who has answered nothing is the one screened longest.
    auto longest = std::find_if(prospects_.begin(), prospects_.end(),
                                [](const Prospect& p) { return !p.waiting && !p.answered; });
    if (longest == prospects_.end()) return Admission::Full;
    displaced_.push_back(longest->key);
    prospects_.erase(longest);
  }
  Prospect p{caller, now};
  p.held = held;
  prospects_.push_back(p);
  return Admission::Screen;
}

void Hunt::Answered(CallerKey caller) {
  for (Prospect& p : prospects_)
    if (p.key == caller) p.answered = true;
}

bool Hunt::Gone(CallerKey caller) {
  auto it = std::find_if(prospects_.begin(), prospects_.end(),
                         [caller](const Prospect& p) { return p.key == caller; });
  if (it == prospects_.end()) return false;
  const bool waiting = it->waiting;
  prospects_.erase(it);
  return waiting;
}

void Hunt::GivenBack(CallerKey caller, Time now) {
  // He has heard RING already: he waits for the next line that listens, room or no room
  // (the lines bound how many are given back at once), rather than hear BUSY for a fault.
  Prospect p{caller, now};
  p.answered = true;
  p.waiting = true;
  prospects_.insert(prospects_.begin(), p);
}

std::vector<Hunt::Step> Hunt::Decide(std::span<const LineNow> lines, Time now) {
  std::vector<Step> steps;
  std::vector<bool> taken(lines.size(), false);
  std::size_t waiting = 0;
  std::erase_if(prospects_, [&](Prospect& p) {
    if (!Qualified(p, now)) return false;
    for (std::size_t l = 0; l < lines.size() && l < lines_.size(); ++l) {
      if (!taken[l] && Listens(l, lines[l])) {
        taken[l] = true;
        steps.push_back({Step::Kind::Ring, p.key, l});
        return true;
      }
    }
    if (p.waiting || waiting < rules_.waitingRoom) {
      ++waiting;
      if (!p.waiting) steps.push_back({Step::Kind::Wait, p.key, 0, waiting});
      p.waiting = true;
      return false;
    }
    steps.push_back({Step::Kind::Busy, p.key});
    return true;
  });
  return steps;
}

std::optional<Time> Hunt::NextDeadline() const {
  std::optional<Time> next;
  for (const Prospect& p : prospects_) {
    if (p.waiting || p.answered || p.held) continue;
    const Time at = p.arrived + kQualifyAfter;
    if (!next || at < *next) next = at;
  }
  return next;
}

}  // namespace tw::twmodem
