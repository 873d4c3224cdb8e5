// What the switch remembers of its service manager between passes: whether it said it is
// ready, and when it last said it is alive.
#pragma once

#include "switch/stopwatch.h"

namespace tw {

struct ServiceLifeState {
  bool readySaid = false;
  bool aliveSaid = false;  // sinceAlive runs once the first keep-alive went out
  Stopwatch sinceAlive;
};

}  // namespace tw
