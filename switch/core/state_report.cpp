#include "switch/core/state_report.h"

#include "switch/core/service_report.h"
#include "switch/display/stats_file.h"

namespace tw {

void ReportState(Switch& s, SwitchState state, std::string detail, CallFacts call) {
  StateFileRecord record;
  record.state = state;
  record.since = FormatSince(s.p.clock.Now());
  record.detail = std::move(detail);
  record.speed = std::move(call.speed);
  record.mailer = std::move(call.mailer);
  // The status file is a view for others: its trouble is told, and calls go on.
  const std::string trouble = s.p.state.Publish(record, s.cfg.portNumber);
  if (!trouble.empty()) LogAndTell(s, trouble);
  TellService(s, record);
}

}  // namespace tw
