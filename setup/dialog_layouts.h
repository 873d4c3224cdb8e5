// The layout of every window of the setup program: the settings dialogs, the two
// information dialogs, the message box and the banner panel on the desktop.
#pragma once

#include <string>

#include "setup/dialog_spec.h"

namespace tw::setup {

DialogSpec NoticeDialogSpec();
DialogSpec SupportInfoDialogSpec();
DialogSpec CommParamsDialogSpec();
DialogSpec ModemSpecsDialogSpec();
DialogSpec ModemStringsDialogSpec();
DialogSpec RingSettingsDialogSpec();
DialogSpec ExitInfoDialogSpec();
DialogSpec ScreenSaversDialogSpec();
DialogSpec EventSetupDialogSpec();

// The box of Save, Load and Defaults; `text` is CP437.
DialogSpec MessageBoxSpec(const std::string& text);
// The small title panel that stays on the desktop behind everything.
DialogSpec BannerPanelSpec();

}  // namespace tw::setup
