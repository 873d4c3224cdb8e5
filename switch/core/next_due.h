// When an idle pass next has something to do by the clock, so the loop can sleep until then
// instead of waking every second to find nothing due. Every clock-driven step of a pass waits
// for a second or a minute of the local clock, as the pass compares them. The steps that are
// more than the screen's (an event's time, the daily shut-down's, the new day) compare hours
// and minutes only, so they can come due only at a minute's first second: resting until the
// next one never misses them, and a clock set anew, or a change to or from daylight saving
// time, is seen within a minute. The steps that only change the screen (the ready screen's
// toggle, the bottom clock, the walking clock) count while somebody sees the screen. The
// time is counted from the clock's reading in whole seconds less its hundredths, so a rest
// ends on the whole second its step waits for.
#pragma once

#include "platform/clock.h"
#include "switch/switch_state.h"

namespace tw {

// Milliseconds from now until the next clock-driven step of a pass can be due: the next
// minute's first second, sooner with screenSeen for the screen's own steps.
long long NextClockStepMs(const Switch& s, const DateTime& now, bool screenSeen);

}  // namespace tw
