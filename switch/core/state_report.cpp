/*
 * Builds one record for a state change and passes it first to the status file, then to the service
 * manager. ReportState returns to its caller with an empty handover, while HandOverAndEnd makes
 * the same report and then leaves by the exception EndSwitch throws.
 */
#include "switch/core/state_report.h"

#include "switch/core/service_report.h"
#include "switch/core/startup.h"
#include "switch/display/stats_file.h"

namespace tw {

namespace {

void Report(Switch& s, SwitchState state, std::string detail, CallFacts call,
            const HandoverFacts& handover) {
  StateFileRecord record;
  record.state = state;
  record.since = FormatSince(s.p.clock.Now());
  record.detail = std::move(detail);
  record.speed = std::move(call.speed);
  record.mailer = std::move(call.mailer);
  record.handover = handover.what;
  record.event = handover.event;
  record.exitCode = handover.exitCode;
  // The status file is a view for others: its trouble is told, and calls go on.
  const std::string trouble = s.p.state.Publish(record, s.cfg.portNumber);
  if (!trouble.empty()) LogAndTell(s, trouble);
  TellService(s, record);
}

}  // namespace

void ReportState(Switch& s, SwitchState state, std::string detail, CallFacts call) {
  Report(s, state, std::move(detail), std::move(call), {});
}

void HandOverAndEnd(Switch& s, SwitchState state, std::string detail, HandoverFacts handover,
                    CallFacts call) {
  // The report must come first, as nothing after EndSwitch runs; handover is not moved because its
  // exit code is read again below.
  Report(s, state, std::move(detail), std::move(call), handover);
  EndSwitch(s, handover.exitCode);
}

}  // namespace tw
