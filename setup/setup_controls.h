// The controls of the setup program's dialogs: the toolkit's line edit, radio button and
// check box with the two behaviours the dialogs need that the toolkit lacks.
//
// Enter accepts the dialog from any control, as the default button did in text-mode
// dialogs: the toolkit has no default button, so a radio button or check box hands Enter to
// its dialog's accept action instead of toggling, and a line edit's "activate" does the same.
//
// A full line edit must not swallow other keys: the toolkit's line edit takes every key
// once its text has reached its maximum length (it beeps for each), so Esc, Alt hot keys,
// F-keys and Tab would all stop working in a full field. SetupLineEdit lets such keys go on
// to the dialog and the accelerators.
//
// A line edit entered with Tab or its hot key holds its text as a whole, as text-mode
// dialogs selected it: the first character typed replaces it (so "00" becomes "03" by
// typing 03), while a cursor or editing key keeps it and edits it in place.
#pragma once

#include <final/final.h>

#include <functional>

namespace tw::setup {

bool IsEnterKey(finalcut::FKey key);

class SetupLineEdit : public finalcut::FLineEdit {
 public:
  using finalcut::FLineEdit::FLineEdit;
  void onKeyPress(finalcut::FKeyEvent* ev) override;
  void onFocusIn(finalcut::FFocusEvent* ev) override;

 private:
  bool wholeText_ = false;  // entered and not yet edited: typing replaces the text
};

template <class Toggle>
class EnterAccepts : public Toggle {
 public:
  EnterAccepts(const finalcut::FString& label, finalcut::FWidget* parent, std::function<void()> accept)
      : Toggle(label, parent), accept_(std::move(accept)) {}

  void onKeyPress(finalcut::FKeyEvent* ev) override {
    if (IsEnterKey(ev->key())) {
      ev->accept();
      accept_();
      return;
    }
    Toggle::onKeyPress(ev);
  }

 private:
  std::function<void()> accept_;
};

// A label bound to a radio-button or check-box cluster. The toolkit's button group takes no
// focus itself, so the label's hot key focuses the cluster's chosen button (the first one
// when none is chosen), as the cluster would have taken the focus in a text-mode dialog.
class ClusterLabel : public finalcut::FLabel {
 public:
  ClusterLabel(const finalcut::FString& label, finalcut::FWidget* parent, finalcut::FButtonGroup* cluster);
  void onAccel(finalcut::FAccelEvent* ev) override;

 private:
  finalcut::FButtonGroup* cluster_;
};

// The button of a cluster that takes the focus for the whole cluster.
finalcut::FWidget* ClusterFocus(const finalcut::FButtonGroup& cluster);

using SetupRadioButton = EnterAccepts<finalcut::FRadioButton>;
using SetupCheckBox = EnterAccepts<finalcut::FCheckBox>;

}  // namespace tw::setup
