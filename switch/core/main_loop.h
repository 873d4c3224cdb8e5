// The switch's working life between start-up and exit: ResumeCheck, then one pass after
// another over the clock, the new day, the events, the daily shut-down, the saver, the ring
// scan and the keys. Returns only after the quit key; every other exit ends the process
// from inside a pass.
#pragma once

#include "switch/switch_state.h"

namespace tw {

void MainLoop(Switch& s);
void ResumeCheck(Switch& s);
void NewDay(Switch& s);

}  // namespace tw
