// What the switch remembers about its line between passes: whether it was lost and when to
// try it again, and where the modem check stands.
#pragma once

#include <string>

#include "switch/stopwatch.h"

namespace tw {

struct LineLifeState {
  bool lost = false;      // the line failed and is not back yet
  std::string lostAt;     // "HH:MM", for the status line
  unsigned retryMs = 0;   // the wait before the next try
  Stopwatch sinceTry;     // since the loss or the last try
  bool settingsRefusalSaid = false;  // a line that does not take --line-settings is said once
};

struct ModemCheckState {
  enum class Step {
    kQuiet,         // waiting for the quiet time to pass; every byte from the modem restarts it
    kAwaitingOk,    // AT sent
    kDtrDown,       // no answer: DTR dropped for a moment
    kAwaitingInit,  // DTR raised again and the init string sent
  } step = Step::kQuiet;
  Stopwatch since;  // since the last byte (kQuiet) or since the step began
};

}  // namespace tw
