// The ready screen (status line on row 1, key line with its clock on row 25), the walking
// clock, and the Alt-S information screen.
#pragma once

#include "switch/switch_state.h"

namespace tw {

void ToggleReadyScreen(Switch& s);
// Draws the key line again while the ready screen is shown, for a mute state changed behind it.
void RedrawKeyLine(Switch& s);
// Draws the status line anew for the line's state (ready, or lost), when the ready screen is up.
void ShowLineState(Switch& s);
void UpdateBottomClock(Switch& s);
void StepWalkingClock(Switch& s);
void ShowInfoScreen(Switch& s);

}  // namespace tw
