// The line's life: a line that fails (a USB modem pulled out, a serial server restarted) is
// noticed, written to the daily log and shown on the status line, and the same line is opened
// again by itself, first a second later and then less and less often, at most every ten
// seconds, while everything else goes on. The port stays claimed (locked) all the while. A
// line that comes back has DTR and RTS raised by the driver, is logged, and gets the init
// string before the next pass, as after a call.
#pragma once

#include "switch/switch_state.h"

namespace tw {

inline constexpr unsigned kFirstReopenMs = 1000;
inline constexpr unsigned kLongestReopenMs = 10000;

// One pass's look at the line: notices a loss, or tries the lost line again when its wait is up.
void KeepLine(Switch& s);

// Milliseconds until KeepLine has something to do by the clock (the next try), or -1 when
// only the line itself can give it some.
long long LineLifeDueMs(Switch& s);

// With --line-settings, a line just opened that did not take them: logged, once per run.
void SayIfSettingsRefused(Switch& s);

// The line is lost: lets the failed line go, logs and shows the loss, and sets the first try.
// Nothing when the loss is already known.
void NoticeLineLoss(Switch& s);

}  // namespace tw
