#include "setup/setup_controls.h"

#include <algorithm>
#include <cstdint>

namespace tw::setup {

namespace {

using finalcut::FKey;

// The keys a line edit acts on itself whatever its length.
constexpr FKey kEditingKeys[] = {FKey::Left,     FKey::Right,     FKey::Home,   FKey::End,
                                 FKey::Del_char, FKey::Backspace, FKey::Erase,  FKey::Insert,
                                 FKey::Return,   FKey::Enter};

bool IsCharacter(FKey key) {
  const auto code = static_cast<std::uint32_t>(key);
  return code >= 0x20 && code < 0x01000000 && code != 0x7F;
}

// +1 for a key that moves the focus on, -1 for one that moves it back, 0 for any other.
int FocusDirection(FKey key) {
  if (finalcut::isFocusNextKey(key)) return 1;
  if (finalcut::isFocusPrevKey(key)) return -1;
  return 0;
}

FocusOrder* OrderOf(finalcut::FWidget* control) {
  return dynamic_cast<FocusOrder*>(finalcut::FWindow::getWindowWidget(control));
}

void SendFocusEvent(finalcut::FWidget* to, finalcut::Event type) {
  if (!to) return;
  finalcut::FFocusEvent ev(type);
  ev.setFocusType(finalcut::FocusTypes::DefiniteWidget);
  finalcut::FApplication::sendEvent(to, &ev);
}

}  // namespace

bool IsEnterKey(FKey key) { return key == FKey::Return || key == FKey::Enter; }

bool StepFocusOnKey(finalcut::FWidget* control, finalcut::FKeyEvent* ev) {
  const int direction = FocusDirection(ev->key());
  FocusOrder* order = direction != 0 ? OrderOf(control) : nullptr;
  if (!order) return false;
  order->StepFocus(control, direction > 0);
  ev->accept();
  return true;
}

void LineEditKeys::onFocusIn(finalcut::FFocusEvent* ev) {
  wholeText_ = true;
  finalcut::FLineEdit::onFocusIn(ev);
}

void LineEditKeys::onMouseDown(finalcut::FMouseEvent* ev) {
  const bool entering = !hasFocus();
  finalcut::FLineEdit::onMouseDown(ev);
  if (ev->getButton() == finalcut::MouseButton::Left) wholeText_ = entering;
}

void LineEditKeys::onKeyPress(finalcut::FKeyEvent* ev) {
  const FKey key = ev->key();
  if (wholeText_) {
    wholeText_ = false;
    if (IsCharacter(key)) clear();  // the first character typed replaces the whole text
  }
  const bool full = getText().getLength() >= getMaxLength();
  const bool own = IsCharacter(key) ||
                   std::find(std::begin(kEditingKeys), std::end(kEditingKeys), key) !=
                       std::end(kEditingKeys);
  if (full && !own) {
    ev->ignore();
    return;
  }
  finalcut::FLineEdit::onKeyPress(ev);
}

template <class Toggle>
void ClusterButton<Toggle>::onKeyPress(finalcut::FKeyEvent* ev) {
  const FKey key = ev->key();
  if (IsEnterKey(key)) {
    ev->accept();
    accept_();
    return;
  }
  const int direction = FocusDirection(key);
  finalcut::FButtonGroup* group = this->getGroup();
  if (direction == 0 || !group) {
    Toggle::onKeyPress(ev);
    return;
  }
  if (key == FKey::Tab || key == FKey::Back_tab) {
    StepFocusOnKey(this, ev);
    return;
  }
  // An arrow key: to the neighbouring button of the cluster.
  const int count = static_cast<int>(group->getCount());
  int index = 1;
  while (index <= count && group->getButton(index) != this) ++index;
  int next = index + direction;
  if (this->isRadioButton()) {
    next = (next + count - 1) % count + 1;  // round the cluster
    finalcut::FToggleButton* chosen = group->getButton(next);
    chosen->setChecked(true);  // the cluster unchecks the others
    MoveFocusTo(chosen);
    group->redraw();
    ev->accept();
  } else if (next >= 1 && next <= count) {
    MoveFocusTo(group->getButton(next));
    ev->accept();
  } else {
    StepFocusOnKey(this, ev);
  }
}

template class ClusterButton<finalcut::FRadioButton>;
template class ClusterButton<finalcut::FCheckBox>;

ControlLabel::ControlLabel(const finalcut::FString& label, finalcut::FWidget* parent,
                           finalcut::FWidget* control)
    : finalcut::FLabel(label, parent), control_(control) {
  setAccelWidget(control);  // registers the hot key
}

void ControlLabel::FocusControl() {
  if (auto* cluster = dynamic_cast<finalcut::FButtonGroup*>(control_)) MoveFocusTo(ClusterFocus(*cluster));
  else MoveFocusTo(control_);
}

void ControlLabel::onAccel(finalcut::FAccelEvent* ev) {
  FocusControl();
  ev->accept();
}

void ControlLabel::onMouseDown(finalcut::FMouseEvent* ev) {
  if (ev->getButton() == finalcut::MouseButton::Left) FocusControl();
}

finalcut::FWidget* ClusterFocus(const finalcut::FButtonGroup& cluster) {
  const auto count = static_cast<int>(cluster.getCount());
  if (count > 0 && cluster.getButton(1)->isInstanceOf("FRadioButton"))
    for (int n = 1; n <= count; ++n)
      if (cluster.isChecked(n)) return cluster.getButton(n);
  return count > 0 ? cluster.getButton(1) : nullptr;
}

void MoveFocusTo(finalcut::FWidget* target) {
  if (!target || target->hasFocus()) return;
  // The toolkit's setFocus only moves the mark; its own focus moves send the focus events
  // as well, and the controls act on them (a line edit selects its text on focus in).
  finalcut::FWidget* before = finalcut::FWidget::getFocusWidget();
  SendFocusEvent(before, finalcut::Event::FocusOut);
  target->setFocus();
  SendFocusEvent(target, finalcut::Event::FocusIn);
  if (before) before->redraw();
  target->redraw();
}

}  // namespace tw::setup
