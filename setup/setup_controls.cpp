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

}  // namespace

bool IsEnterKey(FKey key) { return key == FKey::Return || key == FKey::Enter; }

void SetupLineEdit::onFocusIn(finalcut::FFocusEvent* ev) {
  wholeText_ = true;
  finalcut::FLineEdit::onFocusIn(ev);
}

void SetupLineEdit::onKeyPress(finalcut::FKeyEvent* ev) {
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

ClusterLabel::ClusterLabel(const finalcut::FString& label, finalcut::FWidget* parent,
                           finalcut::FButtonGroup* cluster)
    : finalcut::FLabel(label, parent), cluster_(cluster) {
  setAccelWidget(cluster);  // registers the hot key
}

void ClusterLabel::onAccel(finalcut::FAccelEvent* ev) {
  finalcut::FWidget* target = ClusterFocus(*cluster_);
  if (!target) return;
  if (!target->hasFocus()) {
    finalcut::FWidget* before = getFocusWidget();
    target->setFocus();
    if (before) before->redraw();
    target->redraw();
  }
  ev->accept();
}

finalcut::FWidget* ClusterFocus(const finalcut::FButtonGroup& cluster) {
  const auto count = static_cast<int>(cluster.getCount());
  for (int n = 1; n <= count; ++n)
    if (cluster.isChecked(n)) return cluster.getButton(n);
  return count > 0 ? cluster.getButton(1) : nullptr;
}

}  // namespace tw::setup
