// The two-tone ring: a tone pair is the high tone for 50 ms and the low tone for 50 ms, each
// followed by silence; 18 Hz or less is silence. DemoRing is the setup program's preview of
// the switch's ring from the Ring Settings texts as they stand, unclamped.
#pragma once

#include <string>

#include "platform/clock.h"
#include "platform/speaker.h"

namespace tw {

void PlayTonePair(Speaker& speaker, Clock& clock, int highHz, int lowHz);

struct RingTexts {
  std::string high, low, length, delay, hangUp;
};

// Two rings of `length` pairs with `delay` ms between them and none after. A negative
// length or delay counts as 0 (no pair, no pause), a negative tone as silence.
void DemoRing(Speaker& speaker, Clock& clock, const RingTexts& texts);

}  // namespace tw
