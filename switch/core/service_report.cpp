/*
 * Words each state report for the service manager and paces the keep-alive. TellService runs once
 * per report, while ServiceAlive can be called at any rate and sends only when its interval has
 * passed. ServiceAliveDueMs reads the same stopwatch in s.serviceLife, so a rest can end just as
 * the next message falls due.
 */
#include "switch/core/service_report.h"

#include <algorithm>

namespace tw {

namespace {

// "HH:MM" of a "YYYY-MM-DD HH:MM:SS", or empty.
std::string ClockOf(const std::string& since) {
  // Sixteen characters reach just past the minutes: "2024-05-01 21:04:09" gives "21:04".
  return since.size() >= 16 ? since.substr(11, 5) : std::string();
}

// Whole division: a limit of 30000 gives 10000, and one under 3 gives 0, which both callers take
// as no keep-alive.
long long AliveEveryMs(Switch& s) { return s.p.service.WatchdogLimitMs() / 3; }

}  // namespace

std::string ServiceStatusText(const StateFileRecord& record) {
  std::string text(StateWords(record.state));
  std::string detail = record.detail;
  if (record.state == SwitchState::InCall && !record.speed.empty()) {
    text += " at " + record.speed + " bps";
    if (!record.mailer.empty()) text += ", " + record.mailer + " mailer";
    detail.clear();  // "connect 57600 bps" says no more
  }
  const std::string clock = ClockOf(record.since);
  if (!clock.empty()) text += " since " + clock;
  if (!detail.empty()) text += " (" + detail + ")";
  return text;
}

void TellService(Switch& s, const StateFileRecord& record) {
  ServiceNotifier& service = s.p.service;
  service.Status(ServiceStatusText(record));
  if (record.state == SwitchState::Waiting && !s.lineLife.lost && !s.serviceLife.readySaid) {
    s.serviceLife.readySaid = true;
    service.Ready();
  }
  if (record.state == SwitchState::InCall || record.state == SwitchState::InEvent)
    service.HandingOver();
}

[[gnu::hot]] void ServiceAlive(Switch& s) {
  const long long every = AliveEveryMs(s);
  if (every <= 0) return;
  ServiceLifeState& life = s.serviceLife;
  if (life.aliveSaid && life.sinceAlive.ElapsedMs(s.p.clock) < every) return;
  life.aliveSaid = true;
  life.sinceAlive.Restart(s.p.clock);
  s.p.service.Alive();
}

[[gnu::hot]] long long ServiceAliveDueMs(Switch& s) {
  const long long every = AliveEveryMs(s);
  if (every <= 0) return -1;
  if (!s.serviceLife.aliveSaid) return 0;
  // Clamped, since an overdue message would otherwise give a negative wait, and -1 means none:
  // 10000 less 12000 elapsed gives 0.
  return std::max(0LL, every - s.serviceLife.sinceAlive.ElapsedMs(s.p.clock));
}

}  // namespace tw
