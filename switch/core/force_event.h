// The operator's ways out: Alt-F runs a chosen event now, Alt-B hands the line to the BBS
// for a local logon. Both record why the switch left, so the next start resumes correctly.
#pragma once

#include "switch/switch_state.h"

namespace tw {

void ForceEvent(Switch& s);  // returns when no event is started
[[noreturn]] void LocalLogon(Switch& s);

// The prompt's range of event numbers: keys 1 to 9, and 0 for event 10.
inline constexpr const char* kForceRange = "[1-9,0=10]";

}  // namespace tw
