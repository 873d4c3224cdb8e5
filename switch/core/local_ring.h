// The switch's ring for a voice caller: HangUpRings + 1 rings of RingLength + 1 tone pairs,
// each ring followed by RingDelay; silent with the same timing in mute mode. Stops at the
// next pair or ring once a key is waiting, and leaves the key for the main loop.
#pragma once

#include "switch/switch_state.h"

namespace tw {

void LocalRing(Switch& s);

}  // namespace tw
