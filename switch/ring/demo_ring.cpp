/*
 * Plays two rings from settings held as text: the texts become numbers first, then each ring is a
 * run of tone pairs timed by the clock, with the speaker switched off after every tone.
 */
#include "switch/ring/demo_ring.h"

#include <algorithm>

#include "config/text_to_number.h"

namespace tw {

namespace {

void Tone(Speaker& speaker, Clock& clock, int hz) {
  // Compared as a signed number, so a negative tone ends in silence instead of wrapping to a huge
  // unsigned pitch.
  if (hz >= static_cast<int>(kLowestAudibleHz)) speaker.Sound(static_cast<unsigned>(hz));
  else speaker.NoSound();
  clock.Delay(50);
  speaker.NoSound();
}

}  // namespace

void PlayTonePair(Speaker& speaker, Clock& clock, int highHz, int lowHz) {
  Tone(speaker, clock, highHz);
  Tone(speaker, clock, lowHz);
}

void DemoRing(Speaker& speaker, Clock& clock, const RingTexts& texts) {
  const int high = TextToNumber(texts.high);
  const int low = TextToNumber(texts.low);
  const int length = std::max<int>(0, TextToNumber(texts.length));
  const int delay = std::max<int>(0, TextToNumber(texts.delay));
  (void)TextToNumber(texts.hangUp);  // converted as the switch's settings are, and not used
  for (int ring = 0; ring < 2; ++ring) {
    // Pausing before the second ring leaves none after it: length 3 and delay 200 give 300 + 200 +
    // 300 ms.
    if (ring == 1 && delay > 0) clock.Delay(static_cast<unsigned>(delay));
    for (int pair = 0; pair < length; ++pair) PlayTonePair(speaker, clock, high, low);
  }
}

}  // namespace tw
