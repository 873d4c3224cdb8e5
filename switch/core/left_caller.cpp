#include "switch/core/left_caller.h"

namespace tw {

namespace {

// As long as a modem set to hang up on DTR (&D2) needs to see it low, with room to spare.
constexpr unsigned kDtrDropMs = 1000;

}  // namespace

bool HangUpLeftCaller(Switch& s) {
  if (s.serial.CarrierFromReports || !s.serial.SerialCarrier()) return false;
  s.serial.SerialDropDtr();
  s.p.clock.Delay(kDtrDropMs);
  s.serial.SerialRaiseDtr();
  // A modem that ignores DTR is still on line and passes this to the caller; one that hung up
  // takes it as the command it is.
  SendModemString(s.serial, s.p.clock, s.modem.HangUpString, 0);
  s.serial.SerialFlush();
  return true;
}

}  // namespace tw
