// A caller left on the line. A switch that ended between a call's CONNECT and its exit (killed,
// the machine's power gone) leaves the modem on line with nobody to serve the caller. The next
// switch, or the same one when its lost line comes back, finds the carrier up as soon as the
// line opens while no call of its own is pending, and hangs up before it writes a byte that
// the caller would get as data (the init string above all).
#pragma once

#include "switch/switch_state.h"

namespace tw {

// Looks at a line just opened; with a carrier up, drops DTR for a second, raises it again,
// sends the hang-up string and empties the ring. True when it hung a caller up. Lines whose
// carrier comes from the modem's reports have none to see at open: nothing is done there.
// The caller of this writes the log entry, which differs between a start and a line back.
bool HangUpLeftCaller(Switch& s);

}  // namespace tw
