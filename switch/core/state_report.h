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

void ReportState(Switch& s, SwitchState state, std::string detail = {}, CallFacts call = {});

}  // namespace tw
