// The setup program's command numbers: the framework's own (quit, menu, the dialog
// buttons) and the program's 101..115, one per menu item or status-line key.
#pragma once

#include <cstdint>

namespace tw::setup {

enum Command : std::uint16_t {
  cmQuit = 1,
  cmMenu = 3,
  cmOK = 10,
  cmCancel = 11,
  cmNotice = 101,
  cmCommParams = 102,
  cmModemStrings = 103,
  cmModemSpecs = 104,
  cmRingSettings = 105,
  cmSaveConfig = 106,
  cmLoadConfig = 107,
  cmDefaults = 108,
  cmSupportInfo = 109,
  cmScreenSavers = 111,
  cmExitInfo = 113,
  cmEventSetup = 114,
  cmDemoRing = 115,
};

}  // namespace tw::setup
