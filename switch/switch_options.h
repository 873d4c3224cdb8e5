// The switch's command-line options. The operator's loop script has always called the switch
// with whatever words it liked, so a word that does not start with '-' is ignored; a word that
// does must be one of the options below (an unknown or malformed one ends the switch with
// exit code 254 before it touches anything). The options are off (or at the behaviour the
// switch always had) unless given.
#pragma once

#include <string>
#include <vector>

#include "platform/help_version.h"

namespace tw {

struct SwitchOptions {
  int modemCheckMinutes = 0;  // --modem-check MINUTES: 0 is off
  int answerRings = 1;        // --answer-rings N: answer on the Nth ring report of a call
  bool mailer = false;        // --mailer: tell calling mailers from people after the banner
  int mailerWindow = 10;      // --mailer-window SECONDS: how long a silent caller is watched
  // --carrier connect: the line has no DCD wire, so the modem's CONNECT (after the answer)
  // stands for the carrier, and NO CARRIER or the line closing for its loss.
  bool carrierFromReports = false;
  bool lineSettings = false;  // --line-settings: the configuration's rate and format at every open
  int keepLogDays = 0;        // --keep-logs DAYS: 0 keeps every daily log
};

struct ParsedSwitchArgs {
  using Action = OptionOutcome;
  Action action = Action::Run;
  SwitchOptions options;
  std::string error;  // for Action::Error: one line that says which option and why
};

ParsedSwitchArgs ParseSwitchArgs(const std::vector<std::string>& args);

// The usage text printed by --help.
const char* SwitchUsage();

}  // namespace tw
