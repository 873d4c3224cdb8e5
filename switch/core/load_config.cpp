#include "switch/core/load_config.h"

#include <string>

#include "platform/cp437.h"
#include "switch/core/exit_codes.h"

namespace tw {

namespace {

// The screen the sysop meets at the console: the program's old words, and the refusal of
// the safe-open rules below them when there is one.
void ShowConfigError(Console& con, const std::string& refusal) {
  con.TextColor(kLightGray);
  con.TextBackground(kBlack);
  con.ClrScr();
  con.WriteLn();
  con.TextColor(kLightRed);
  const std::string error(cp437(" ■ Tarnwick v1.5 configuration file error! ■ Please run TWSETUP.EXE ■ "));
  con.WriteLn(error);
  con.TextColor(kLightGray);
  con.WriteLn();
  if (!refusal.empty()) con.WriteLn("  " + refusal);
}

}  // namespace

SwitchConfig LoadSwitchConfig(Platform& p) {
  SwitchConfig config;
  std::string refusal;
  if (ReadSwitchConfig(p.files, &config, &refusal)) return config;
  ShowConfigError(p.console, refusal);
  const std::string why = "the configuration cannot be read: " +
                          (refusal.empty() ? ConfigUnreadableReason(p.files) : refusal) + " (in " +
                          p.files.FullDirectory() + "; run twsetup there)";
  p.stopReport.Tell({"tarnwick: " + why});
  p.service.Status(why);
  throw ProgramExit{kConfigUnreadableExitCode};
}

}  // namespace tw
