// The layout of every window of the setup program: the settings dialogs, the two
// information dialogs, the message box and the banner panel on the desktop.
#pragma once

#include <string>

#include "setup/dialog_plan.h"

namespace tw::setup {

DialogPlan NoticeDialogPlan();
DialogPlan SupportInfoDialogPlan();
DialogPlan CommParamsDialogPlan();
DialogPlan ModemSpecsDialogPlan();
DialogPlan ModemStringsDialogPlan();
DialogPlan RingSettingsDialogPlan();
DialogPlan ExitInfoDialogPlan();
DialogPlan ScreenSaversDialogPlan();
DialogPlan EventSetupDialogPlan();

// The box of Save, Load and Defaults; `text` is CP437.
DialogPlan MessageBoxSpec(const std::string& text);
// The message box grown to hold more: `text` centred as in the message box, then `lines`
// (CP437, at most 64 characters each), such as the warning that the saved codes meet.
DialogPlan MessageWithNoteSpec(const std::string& text, const std::vector<std::string>& lines);
// The small title panel that stays on the desktop behind everything.
DialogPlan BannerPanelSpec();

}  // namespace tw::setup
