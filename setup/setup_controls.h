// The controls of the setup program's dialogs: the toolkit's line edit, button, radio button
// and check box with the behaviours the dialogs need that the toolkit lacks.
//
// Enter accepts the dialog from any control, as the default button did in text-mode
// dialogs: the toolkit has no default button, so a radio button or check box hands Enter to
// its dialog's accept action instead of toggling, and a line edit's "activate" does the same.
//
// Tab and Shift-Tab walk the controls in insertion order, and so do the arrow keys where a
// control has no use for them (a button, the Up and Down keys in a line edit). The toolkit
// moves the focus among its widgets' children instead: from the one box of a check-box
// cluster it finds nowhere to go, so Tab stayed on it. Each control hands such a key to its
// window's FocusOrder, which knows the dialog's order.
//
// In a cluster the arrow keys move from button to button, as in text-mode clusters: in radio
// buttons they also choose (wrapping round at the ends, the toolkit only moved the cursor),
// in check boxes they only move, and past the first or last box go on to the control before
// or after the cluster.
//
// A full line edit must not swallow other keys: the toolkit's line edit takes every key
// once its text has reached its maximum length (it beeps for each), so Esc, Alt hot keys,
// F-keys and Tab would all stop working in a full field. SetupLineEdit lets such keys go on
// to the dialog and the accelerators.
//
// A line edit holds its text as a whole each time it gets the focus, whichever way (the
// dialog's first control, Tab, Shift-Tab, its label's hot key, a click), as text-mode
// dialogs selected it: the first character typed replaces it (so "00" becomes "03" by
// typing 03), while a cursor or editing key keeps it and edits it in place. It starts out
// that way too: the toolkit gives a dialog's first line edit the focus while it is still
// being built, before this class's focus handler exists.
#pragma once

#include <final/final.h>

#include <functional>

namespace tw::setup {

bool IsEnterKey(finalcut::FKey key);

// The dialog's order of controls, as its window keeps it.
class FocusOrder {
 public:
  virtual ~FocusOrder() = default;
  // Moves the focus from `from` (a control or a button of a cluster) to the next control in
  // insertion order, or the previous one, wrapping round at the ends.
  virtual void StepFocus(finalcut::FWidget* from, bool forward) = 0;
};

// For Tab, Shift-Tab and an arrow key that `control` left unused: moves the focus along
// its window's FocusOrder and accepts the key. False for any other key.
bool StepFocusOnKey(finalcut::FWidget* control, finalcut::FKeyEvent* ev);

// A control whose unused focus keys follow the dialog's order.
template <class Control>
class InDialogOrder : public Control {
 public:
  using Control::Control;

  void onKeyPress(finalcut::FKeyEvent* ev) override {
    Control::onKeyPress(ev);
    if (!ev->isAccepted()) StepFocusOnKey(this, ev);
  }
};

class LineEditKeys : public finalcut::FLineEdit {
 public:
  using finalcut::FLineEdit::FLineEdit;
  void onKeyPress(finalcut::FKeyEvent* ev) override;
  void onFocusIn(finalcut::FFocusEvent* ev) override;
  // A click that enters the line holds its text as a whole too; a click in the line that
  // has the focus already puts the cursor there to edit, as in text-mode input lines.
  void onMouseDown(finalcut::FMouseEvent* ev) override;

 private:
  bool wholeText_ = true;  // entered and not yet edited: typing replaces the text
};

using SetupLineEdit = InDialogOrder<LineEditKeys>;
using SetupButton = InDialogOrder<finalcut::FButton>;

template <class Toggle>
class ClusterButton : public Toggle {
 public:
  ClusterButton(const finalcut::FString& label, finalcut::FWidget* parent, std::function<void()> accept)
      : Toggle(label, parent), accept_(std::move(accept)) {}

  void onKeyPress(finalcut::FKeyEvent* ev) override;

 private:
  std::function<void()> accept_;
};

// A label bound to the control inserted before it: its hot key and a click on it move the
// focus there. A cluster (the toolkit's button group takes no focus itself) is focused on
// its chosen radio button or its first button, as the cluster would have taken the focus in
// a text-mode dialog. The toolkit's own label moves the focus mark without telling the
// control (so a line edit would not select its text), hence this class.
class ControlLabel : public finalcut::FLabel {
 public:
  ControlLabel(const finalcut::FString& label, finalcut::FWidget* parent, finalcut::FWidget* control);
  void onAccel(finalcut::FAccelEvent* ev) override;
  void onMouseDown(finalcut::FMouseEvent* ev) override;

 private:
  void FocusControl();
  finalcut::FWidget* control_;
};

// The button of a cluster that takes the focus for the whole cluster: the chosen radio
// button, or the first button.
finalcut::FWidget* ClusterFocus(const finalcut::FButtonGroup& cluster);

// Gives `target` the focus and redraws it and the control that had it.
void MoveFocusTo(finalcut::FWidget* target);

using SetupRadioButton = ClusterButton<finalcut::FRadioButton>;
using SetupCheckBox = ClusterButton<finalcut::FCheckBox>;

}  // namespace tw::setup
