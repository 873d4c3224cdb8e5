// Leaving the switch to run an event, scheduled or forced: the headline, the modem taken off
// hook when the operator wants it, the record of which event is pending (so the next start
// logs its completion), the mute state, the log entry, and the event's exit code.
#pragma once

#include <string_view>

#include "switch/switch_state.h"

namespace tw {

// The message area is open and the headline's row is next. `headline` is " ■ Executing
// Event #" or " ■ Forcing Event #", `logEntry` the log text before the number.
[[noreturn]] void LeaveForEvent(Switch& s, int eventNumber, std::string_view headline,
                                std::string_view logEntry);

}  // namespace tw
