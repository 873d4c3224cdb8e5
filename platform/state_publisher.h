// The switch tells the machine where it stands; the machine keeps it where other programs
// can see it. On Linux that is TARNWICK.STA in the current directory, completed with the
// process's identity and the line's lock; the simulated machine records each report for
// tests. Publishing never fails as far as the switch can tell: a status file that cannot be
// written must not stop calls from being answered.
#pragma once

#include "formats/state_file.h"

namespace tw {

class StatePublisher {
 public:
  virtual ~StatePublisher() = default;
  // The switch fills state, since, detail and the counters; portNumber names its COMn.
  // Handing over (in-call, in-event) names the parent process as supervisor. Returns what
  // went wrong with keeping it, the first time it does (for the sysop), else empty.
  virtual std::string Publish(const StateFileRecord& record, int portNumber) = 0;
};

}  // namespace tw
