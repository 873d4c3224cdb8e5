// A dialog window of the setup program built from its DialogPlan: the controls in the
// plan's order (so Tab follows it), each label bound to the control before it, the first
// control focused. The data-bearing controls take and give a TransferRecord in that order.
// OK (and Enter anywhere) accepts; Cancel, Esc and the window's close item cancel.
//
// Alt-1 to Alt-9 are the hot keys of labels ("Event #~1~"), but the toolkit takes them
// first to switch to its first nine windows, before the window's own accelerators are
// looked at. The window sees the key before that switch does (a key goes to the focused
// control and up through its parents first), so it hands a digit that is one of its hot
// keys to that hot key's control itself.
#pragma once

#include <final/final.h>

#include <vector>

#include "setup/dialog_plan.h"
#include "setup/setup_controls.h"
#include "setup/transfer.h"

namespace tw::setup {

class SetupWindow : public finalcut::FDialog, public FocusOrder {
 public:
  SetupWindow(const DialogPlan& plan, finalcut::FWidget* parent);

  void SetData(const TransferRecord& values);
  // Every control's value into `values`; a check-box word keeps the bits it had for boxes
  // the cluster does not have.
  void GetData(TransferRecord& values) const;

  // Shows the window modally until it is accepted or cancelled.
  DialogEnd Run();
  // Whether a window is running modally now (the notice, a settings dialog, a message box).
  static bool ModalOpen() { return modalRuns_ > 0; }

  void StepFocus(finalcut::FWidget* from, bool forward) override;
  void onKeyPress(finalcut::FKeyEvent* ev) override;

  void Accept() { done(ResultCode::Accept); }
  void Cancel() { done(ResultCode::Reject); }

 private:
  struct DataControl {
    ControlKind kind;
    finalcut::FLineEdit* edit = nullptr;
    std::vector<finalcut::FToggleButton*> buttons;
  };

  finalcut::FWidget* AddControl(const ControlPlan& c, finalcut::FWidget* previous);
  finalcut::FWidget* AddCluster(const ControlPlan& c);

  std::vector<DataControl> data_;
  std::vector<finalcut::FWidget*> focusStops_;  // line edits, clusters and buttons in order
  finalcut::FWidget* first_ = nullptr;
  finalcut::FButtonGroup* firstCluster_ = nullptr;
  static int modalRuns_;
};

// Runs settings dialogs as windows over `parent`.
DialogRunner WindowRunner(finalcut::FWidget* parent);

}  // namespace tw::setup
