// All a saver sees of the switch: the screen it draws on, the clock its pauses run on, the
// switch's one generator, the framework's state (which saver runs, its object count) and
// whether anybody sees the screen (a machine without a terminal does not). The
// main loop, saverview and the tests each make one from what they hold; nothing else of the
// switch reaches a saver. It is a bundle of references, passed by value.
#pragma once

#include "platform/clock.h"
#include "platform/console.h"
#include "switch/random.h"
#include "switch/savers/saver_state.h"

namespace tw {

struct SaverContext {
  Console& con;
  Clock& clock;
  Random& random;
  SaverState& saver;
  bool screenSeen;
};

}  // namespace tw
