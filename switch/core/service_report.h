// The switch and the service manager that runs it (platform/service_notifier.h): ready once
// the line is open and the modem has its init string (the first report of waiting), a status
// line at every change of state with what twstatus shows, and a keep-alive from every pass of
// the main loop and from the waits of a call's answer, at a third of the manager's limit, so
// that one lost message costs nothing and a switch stuck anywhere else is restarted. A switch
// that hands its line over (a caller, an event) turns the keep-alive off first: the BBS or
// the event is not the switch, and a long call is no hang.
#pragma once

#include <string>

#include "formats/state_file.h"
#include "switch/switch_state.h"

namespace tw {

// The status line for a state report: "waiting since 21:00", "in a call at 57600 bps since
// 21:04", "in a call at 57600 bps, EMSI mailer since 21:04", "line lost since 21:03 (...)".
std::string ServiceStatusText(const StateFileRecord& record);

// Tells the manager of a state report (called with every one).
void TellService(Switch& s, const StateFileRecord& record);

// The keep-alive, when it is due.
void ServiceAlive(Switch& s);

// Milliseconds until the next keep-alive is due, or -1 when the manager wants none: the
// longest the main loop may rest.
long long ServiceAliveDueMs(Switch& s);

}  // namespace tw
