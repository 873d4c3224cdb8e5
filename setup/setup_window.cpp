/*
 * Builds a modal dialog from a DialogPlan, runs it, and moves values between its controls and a
 * TransferRecord. The controls are added in plan order, which fixes both the record slot of each
 * data control and the path of the focus. WindowRunner shows the order of calls: construct,
 * SetData, Run, then GetData only when the dialog was accepted, so a cancelled dialog leaves the
 * caller's values alone.
 */
#include "setup/setup_window.h"

#include <algorithm>

#include "setup/commands.h"
#include "setup/setup_controls.h"
#include "setup/widget_geometry.h"

namespace tw::setup {

namespace {

using finalcut::FPoint;
using finalcut::FSize;

void Put(finalcut::FWidget* w, Place p) {
  w->setGeometry(FPoint{p.x, p.y}, FSize{static_cast<std::size_t>(p.width),
                                         static_cast<std::size_t>(p.height)});
}

finalcut::FString Text(const std::string& cp437Text) {
  return finalcut::FString{WidgetText(cp437Text)};
}

}  // namespace

SetupWindow::SetupWindow(const DialogPlan& plan, finalcut::FWidget* parent)
    : finalcut::FDialog(parent) {
  setText(Text(plan.title));
  const Place window =
      Centred(DialogPlace(plan.width, plan.height), static_cast<int>(getDesktopWidth()),
              static_cast<int>(getDesktopHeight()) - 2, 2);
  Put(this, window);
  setShadow();
  // Each control is handed to the next AddControl call, because a Label binds to the control built
  // just before it. A label that comes first in the plan has none and becomes a plain FLabel
  // without a hot key target.
  finalcut::FWidget* previous = nullptr;
  for (const auto& c : plan.controls) previous = AddControl(c, previous);
}

finalcut::FWidget* SetupWindow::AddControl(const ControlPlan& c, finalcut::FWidget* previous) {
  switch (c.kind) {
    case ControlKind::StaticText: {
      const int width = c.bounds.bx - c.bounds.ax;
      finalcut::FString text;
      for (std::size_t i = 0; i < c.texts.size(); ++i) {
        if (i > 0) text += L'\n';
        text += finalcut::FString{StaticLine(c.texts[i], width)};
      }
      // The window is the parent and deletes its children, so the raw pointers kept in the members
      // stay valid as long as the window does.
      auto* label = new finalcut::FLabel(text, this);
      Put(label, StaticTextPlace(c.bounds, static_cast<int>(c.texts.size())));
      return label;
    }
    case ControlKind::Label: {
      finalcut::FLabel* label = previous ? new ControlLabel(Text(c.texts.at(0)), this, previous)
                                         : new finalcut::FLabel(Text(c.texts.at(0)), this);
      Put(label, ControlPlace(c.bounds));
      return label;
    }
    case ControlKind::InputLine: {
      auto* edit = new SetupLineEdit(this);
      Put(edit, ControlPlace(c.bounds));
      edit->unsetShadow();
      edit->setMaxLength(c.maxLength);
      edit->addCallback("activate", [this] { Accept(); });
      // Input lines and clusters go into data_ and focusStops_; a button goes into focusStops_
      // alone, since it has no value and must not take up a record slot.
      data_.push_back({c.kind, edit, {}});
      focusStops_.push_back(edit);
      if (!first_) first_ = edit;
      return edit;
    }
    case ControlKind::RadioButtons:
    case ControlKind::CheckBoxes:
      return AddCluster(c);
    case ControlKind::Button: {
      auto* button = new SetupButton(Text(c.texts.at(0)), this);
      focusStops_.push_back(button);
      Put(button, ButtonPlace(c.bounds));
      // Every command other than cmCancel accepts the dialog.
      if (c.command == cmCancel) button->addCallback("clicked", [this] { Cancel(); });
      else button->addCallback("clicked", [this] { Accept(); });
      if (!first_) first_ = button;
      return button;
    }
  }
  return previous;
}

finalcut::FWidget* SetupWindow::AddCluster(const ControlPlan& c) {
  auto* group = new finalcut::FButtonGroup(this);
  group->unsetBorder();
  Put(group, ClusterPlace(c.bounds));
  DataControl data{c.kind, nullptr, {}};
  const int rows = c.bounds.by - c.bounds.ay;
  for (std::size_t k = 0; k < c.texts.size(); ++k) {
    finalcut::FToggleButton* button;
    if (c.kind == ControlKind::RadioButtons)
      button = new SetupRadioButton(Text(c.texts[k]), group, [this] { Accept(); });
    else
      button = new SetupCheckBox(Text(c.texts[k]), group, [this] { Accept(); });
    const ItemPlace item = ClusterItemPlace(c.texts, k, rows);
    button->setGeometry(FPoint{item.x, item.y}, FSize{static_cast<std::size_t>(item.width), 1});
    data.buttons.push_back(button);
  }
  data_.push_back(std::move(data));
  // The whole cluster is one focus stop; StepFocus and Run turn it into one of its buttons.
  focusStops_.push_back(group);
  // Must come before first_ is set: both tests ask whether a focusable control came earlier, and
  // in the other order firstCluster_ would stay null.
  if (!first_) firstCluster_ = group;
  if (!first_) first_ = group;
  return group;
}

// Data control i takes value i; surplus values or controls are passed over, and so is a value of
// the wrong type.
void SetupWindow::SetData(const TransferRecord& values) {
  for (std::size_t i = 0; i < data_.size() && i < values.size(); ++i) {
    const auto& d = data_[i];
    if (d.edit) {
      if (const auto* text = std::get_if<std::string>(&values[i]))
        d.edit->setText(finalcut::FString{*text});
      continue;
    }
    const auto* word = std::get_if<std::uint16_t>(&values[i]);
    if (!word) continue;
    for (std::size_t k = 0; k < d.buttons.size(); ++k) {
      // A radio word is the index of the chosen button, a check-box word has one bit per box. Word
      // 2 chooses the third radio button; word 5 (binary 101) checks the first and third boxes.
      const bool on = d.kind == ControlKind::RadioButtons ? *word == k : ((*word >> k) & 1) != 0;
      d.buttons[k]->setChecked(on);
    }
  }
}

// Expects `values` to hold still what SetData was given, since a radio word without a chosen
// button is kept and the check boxes are merged with the loaded word.
void SetupWindow::GetData(TransferRecord& values) const {
  for (std::size_t i = 0; i < data_.size() && i < values.size(); ++i) {
    const auto& d = data_[i];
    if (d.edit) {
      values[i] = d.edit->getText().toString();
      continue;
    }
    std::uint16_t bits = 0;
    for (std::size_t k = 0; k < d.buttons.size(); ++k)
      if (d.buttons[k]->isChecked()) {
        if (d.kind == ControlKind::RadioButtons) bits = static_cast<std::uint16_t>(k);
        else bits = static_cast<std::uint16_t>(bits | (1u << k));
      }
    if (d.kind == ControlKind::RadioButtons) {
      // A radio word that named no button stays as it was until a button is chosen.
      bool any = false;
      for (auto* b : d.buttons) any = any || b->isChecked();
      if (any) values[i] = bits;
    } else {
      const auto* loaded = std::get_if<std::uint16_t>(&values[i]);
      values[i] = MergeCheckBoxes(loaded ? *loaded : 0, bits, d.buttons.size());
    }
  }
}

// Shared by all windows: the number of Run calls in progress, above 1 when one dialog is opened
// from another.
int SetupWindow::modalRuns_ = 0;

DialogEnd SetupWindow::Run() {
  // Call after SetData, because ClusterFocus looks for the radio button that is checked. The
  // button group takes no focus itself, so it is replaced here by one of its buttons.
  setModal();
  // The cluster's button to focus depends on the values it was given.
  if (first_ == firstCluster_ && firstCluster_) first_ = ClusterFocus(*firstCluster_);
  if (first_) first_->setFocus();
  // The destructor lowers the count on every way out of Run, also when exec() throws.
  struct Running {
    Running() { ++modalRuns_; }
    ~Running() { --modalRuns_; }
  } running;
  return exec() == ResultCode::Accept ? DialogEnd::Accepted : DialogEnd::Cancelled;
}

void SetupWindow::StepFocus(finalcut::FWidget* from, bool forward) {
  if (focusStops_.empty()) return;
  // A cluster's button stands for its cluster.
  const auto at = std::find_if(focusStops_.begin(), focusStops_.end(), [from](auto* stop) {
    // `from` may be a button inside a cluster, which is not in the list itself; its parent, the
    // group, is.
    return stop == from || stop == from->getParentWidget();
  });
  if (at == focusStops_.end()) return;
  const auto count = focusStops_.size();
  const auto index = static_cast<std::size_t>(at - focusStops_.begin());
  // Stepping back adds count - 1 because the index is unsigned and must not go below zero. With 5
  // stops, back from 0 gives (0 + 4) % 5 = 4, and forward from 4 gives 5 % 5 = 0.
  finalcut::FWidget* next = focusStops_[(index + (forward ? 1 : count - 1)) % count];
  if (auto* cluster = dynamic_cast<finalcut::FButtonGroup*>(next)) next = ClusterFocus(*cluster);
  MoveFocusTo(next);
}

void SetupWindow::onKeyPress(finalcut::FKeyEvent* ev) {
  const finalcut::FKey key = ev->key();
  // Alt with a digit from 1 to 9 is offered to this dialog's own hot keys before FDialog sees it;
  // the first matching accelerator gets the event. Without a match the key goes on to FDialog as
  // usual.
  if (key >= finalcut::FKey::Meta_1 && key <= finalcut::FKey::Meta_9) {
    for (const auto& accelerator : getAcceleratorList()) {
      if (accelerator.key != key) continue;
      finalcut::FAccelEvent hotKey(finalcut::Event::Accelerator, getFocusWidget());
      finalcut::FApplication::sendEvent(accelerator.object, &hotKey);
      ev->accept();
      return;
    }
  }
  finalcut::FDialog::onKeyPress(ev);
}

// The runner keeps only the pointer, so `parent` must outlive it. The window lives for one call,
// and GetData has to read the controls before they are destroyed with it.
DialogRunner WindowRunner(finalcut::FWidget* parent) {
  return [parent](const DialogPlan& plan, TransferRecord& values) {
    SetupWindow window(plan, parent);
    window.SetData(values);
    const DialogEnd end = window.Run();
    if (end == DialogEnd::Accepted) window.GetData(values);
    return end;
  };
}

}  // namespace tw::setup
