// What the status screens remember between calls.
#pragma once

namespace tw {

struct StatusState {
  bool ReadyShown = false;
  int ReadyToggleSecond = 0;
  int ClockMinute = 0;
  int ClockSecond = 0;
  int ClockColumn = 1;
};

}  // namespace tw
