// The switch's working state, held for the life of the process: the configuration's
// working values, today's record, the serial driver, the screens' and savers' state and the
// text received from the modem. Every procedure of the switch takes it by reference.
// Naming: PascalCase is the switch's procedures and fields as first designed, camelCase ours since.
#pragma once

#include <string>

#include "config/switch_config.h"
#include "formats/stats_record.h"
#include "platform/platform.h"
#include "switch/display/status_state.h"
#include "switch/line_state.h"
#include "switch/random.h"
#include "switch/savers/saver_state.h"
#include "switch/serial/modem_strings.h"
#include "switch/serial/serial_driver.h"
#include "switch/service_life_state.h"
#include "switch/switch_options.h"

namespace tw {

struct Switch {
  explicit Switch(Platform& platform)
      : p(platform), con(platform.console), serial(platform.lines, platform.waiter, platform.clock) {}

  Platform p;
  Console& con;
  SwitchOptions options;  // from the command line
  SwitchConfig cfg;
  ModemCommands modem;
  SerialDriver serial;
  TStatsRecord stats;
  StatusState status;
  SaverState saver;
  Random random;
  LineLifeState lineLife;
  ModemCheckState modemCheck;
  ServiceLifeState serviceLife;

  DateTime now;  // read at start-up and at the start of every pass
  bool MuteMode = false;
  bool QuitRequested = false;
  bool EventsToday = false;
  std::string LineBuffer;

  // The call now ringing, for --answer-rings: how many ring reports it has made, the
  // second of the day of the last one, and the number its caller ID gave.
  int ringsThisCall = 0;
  int lastRingSecond = 0;
  std::string callerNumber;

  // Tests fix the generator's seed; zero seeds it from the time of day as the switch does.
  std::uint64_t fixedSeed = 0;
};

}  // namespace tw
