// When an idle pass next has something to do, so the loop can sleep until then instead of
// waking to find nothing due. Every clock-driven step of a pass waits for a second or a
// minute of the local clock, as the pass compares them.
//
// The steps of the day (an event's time, the daily shut-down's, the new day) compare hours
// and minutes only, so they can come due only at a minute's first second, and only at the
// minutes their times name: the rest for them waits for the first such minute of the wall
// clock (WallMinute), however far away. The machine ends that rest early when the clock is
// set anew or its time zone changes, and a change to or from daylight saving time moves the
// minute with the wall clock, so a step still comes at the minute it names.
//
// The steps that only change the screen (the ready screen's toggle, the bottom clock, the
// walking clock) count while somebody sees the screen; they are counted in milliseconds from
// the clock's reading in whole seconds less its hundredths, so a rest ends on the whole
// second its step waits for.
#pragma once

#include <optional>

#include "platform/platform.h"
#include "switch/switch_state.h"

namespace tw {

// Milliseconds from now until the next step of the screen can be due, or nullopt when
// nobody sees the screen (then none is).
std::optional<long long> NextScreenStepMs(const Switch& s, const DateTime& now, bool screenSeen);

// The first minute of the wall clock after now's at which a step of the day can come due:
// the minute of an event marked for today that has not run, the daily shut-down's while it is
// on and not done today, and at the latest the next midnight.
WallMinute NextDayStepMinute(const Switch& s, const DateTime& now);

}  // namespace tw
