// The configuration at start-up: TARNWICK.CFG read and converted, or, when it cannot be
// opened, the configuration error on the screen and in the stop report, and the end.
#pragma once

#include "config/switch_config.h"
#include "platform/platform.h"

namespace tw {

// The switch's working values. When the file cannot be opened (missing, no access) it shows
// the configuration error, tells the stop report why in one line and ends the program with
// exit code 251; a short file ends it with run-time error 100.
SwitchConfig LoadSwitchConfig(Platform& p);

}  // namespace tw
