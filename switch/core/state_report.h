// Where the switch stands, told to the machine at every change (waiting, answering, handing
// the line over, gone), so a host with many nodes can see them all (twstatus).
#pragma once

#include <string>

#include "formats/state_file.h"
#include "switch/switch_state.h"

namespace tw {

// A call handed over also names its speed and, for a calling mailer, the mailer's kind.
struct CallFacts {
  std::string speed;
  std::string mailer;
};

// What the switch hands over as it ends, and the code it ends with for it.
struct HandoverFacts {
  Handover what = Handover::None;
  int event = 0;  // 1..10, for an event
  int exitCode = 0;
};

void ReportState(Switch& s, SwitchState state, std::string detail = {}, CallFacts call = {});

// The last report, which names the handover and its code, then the end with that code: the
// loop script runs what the record and the code agree on, so they come from one place.
[[noreturn]] void HandOverAndEnd(Switch& s, SwitchState state, std::string detail,
                                 HandoverFacts handover, CallFacts call = {});

}  // namespace tw
