#include "switch/core/state_report.h"

namespace tw {

void ReportState(Switch& s, SwitchState state, std::string detail) {
  StateFileRecord record;
  record.state = state;
  record.since = FormatSince(s.p.clock.Now());
  record.detail = std::move(detail);
  s.p.state.Publish(record, s.cfg.portNumber);
}

}  // namespace tw
