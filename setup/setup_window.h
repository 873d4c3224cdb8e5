// A dialog window of the setup program built from its DialogPlan: the controls in the
// plan's order (so Tab follows it), each label bound to the control before it, the first
// control focused. The data-bearing controls take and give a TransferRecord in that order.
// OK (and Enter anywhere) accepts; Cancel, Esc and the window's close item cancel.
#pragma once

#include <final/final.h>

#include <vector>

#include "setup/dialog_plan.h"
#include "setup/transfer.h"

namespace tw::setup {

class SetupWindow : public finalcut::FDialog {
 public:
  SetupWindow(const DialogPlan& plan, finalcut::FWidget* parent);

  void SetData(const TransferRecord& values);
  // Every control's value into `values`; a check-box word keeps the bits it had for boxes
  // the cluster does not have.
  void GetData(TransferRecord& values) const;

  // Shows the window modally until it is accepted or cancelled.
  DialogEnd Run();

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
  finalcut::FWidget* first_ = nullptr;
  finalcut::FButtonGroup* firstCluster_ = nullptr;
};

// Runs settings dialogs as windows over `parent`.
DialogRunner WindowRunner(finalcut::FWidget* parent);

}  // namespace tw::setup
