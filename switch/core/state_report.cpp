#include "switch/core/state_report.h"

namespace tw {

void ReportState(Switch& s, SwitchState state, std::string detail, CallFacts call) {
  StateFileRecord record;
  record.state = state;
  record.since = FormatSince(s.p.clock.Now());
  record.detail = std::move(detail);
  record.speed = std::move(call.speed);
  record.mailer = std::move(call.mailer);
  s.p.state.Publish(record, s.cfg.portNumber);
}

}  // namespace tw
