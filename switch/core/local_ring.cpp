#include "switch/core/local_ring.h"

#include "switch/core/service_report.h"
#include "switch/ring/demo_ring.h"

namespace tw {

void LocalRing(Switch& s) {
  Keyboard& keys = s.p.keyboard;
  for (int ring = 0; ring <= s.cfg.hangUpRings && !keys.KeyPressed(); ++ring) {
    for (int pair = 0; pair <= s.cfg.ringLength && !keys.KeyPressed(); ++pair) {
      if (s.MuteMode) s.p.clock.Delay(100);
      else PlayTonePair(s.p.speaker, s.p.clock, s.cfg.ringHighTone, s.cfg.ringLowTone);
      ServiceAlive(s);  // ringing the operator is work too, however many rings it takes
    }
    s.p.clock.Delay(static_cast<unsigned>(s.cfg.ringDelay));
  }
}

}  // namespace tw
