// Answering a ring: the modem answers, the switch waits for a carrier and tells a data caller
// (carrier: banner, then the exit code of its speed, the line left up for the BBS; with
// --mailer, a calling mailer's greeting after the banner gives the mailer's code) from a
// voice caller (no carrier: the local ring, then hang up) and from the operator picking up
// the telephone during the wait (a key: hang up).
#pragma once

#include <string_view>

#include "switch/switch_state.h"

namespace tw {

void AnswerCall(Switch& s);

struct ConnectSpeed {
  int code;              // 1..6
  const char* rateText;  // "2400"
};

// The speed a connect report (the modem's lines up to its CONNECT line) names: the first
// of "12", "24", "96", "192", "384", "576" found anywhere in it, or the configured rate's
// code when none is.
ConnectSpeed ConnectSpeedOf(std::string_view report, int speedCode);
bool NamesASpeed(std::string_view report);

}  // namespace tw
