// The modem check (--modem-check MINUTES, off by default), for a modem that hangs without a
// word: after that many minutes with nothing received between calls, the switch sends "AT"
// and looks for "OK" within three seconds. Without it, it logs so, drops DTR for a second,
// raises it and sends the init string; a modem that is still silent three seconds later makes
// the line count as lost, and the line's life takes over. The check runs inside the main
// loop's passes, so a ring that comes meanwhile is answered as usual.
#pragma once

#include "switch/switch_state.h"

namespace tw {

inline constexpr unsigned kModemAnswerMs = 3000;
inline constexpr unsigned kModemDtrDropMs = 1000;

// One pass's step of the check.
void ModemCheckPass(Switch& s);
// Milliseconds until the check's next step is due by the clock, or -1 when it is off.
long long ModemCheckDueMs(Switch& s);
// A byte came from the modem.
void ModemHeard(Switch& s);
// Back to waiting out the quiet time from now (at start, after a call, after the line's return).
void RestartModemCheck(Switch& s);
// The modem made ready for the next ring: what it said so far is forgotten, the init string
// goes out and the check waits out its quiet time from then.
void ReinitModem(Switch& s);

}  // namespace tw
