#include "setup/setup_window.h"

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
      auto* label = new finalcut::FLabel(text, this);
      Put(label, ControlPlace(c.bounds));
      return label;
    }
    case ControlKind::Label: {
      finalcut::FLabel* label;
      if (auto* cluster = dynamic_cast<finalcut::FButtonGroup*>(previous))
        label = new ClusterLabel(Text(c.texts.at(0)), this, cluster);
      else
        label = new finalcut::FLabel(Text(c.texts.at(0)), this);
      if (!dynamic_cast<ClusterLabel*>(label) && previous) label->setAccelWidget(previous);
      Put(label, ControlPlace(c.bounds));
      return label;
    }
    case ControlKind::InputLine: {
      auto* edit = new SetupLineEdit(this);
      Put(edit, ControlPlace(c.bounds));
      edit->unsetShadow();
      edit->setMaxLength(c.maxLength);
      edit->addCallback("activate", [this] { Accept(); });
      data_.push_back({c.kind, edit, {}});
      if (!first_) first_ = edit;
      return edit;
    }
    case ControlKind::RadioButtons:
    case ControlKind::CheckBoxes:
      return AddCluster(c);
    case ControlKind::Button: {
      auto* button = new finalcut::FButton(Text(c.texts.at(0)), this);
      Put(button, ButtonPlace(c.bounds));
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
  if (!first_) firstCluster_ = group;
  if (!first_) first_ = group;
  return group;
}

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
      const bool on = d.kind == ControlKind::RadioButtons ? *word == k : ((*word >> k) & 1) != 0;
      d.buttons[k]->setChecked(on);
    }
  }
}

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

DialogEnd SetupWindow::Run() {
  setModal();
  // The cluster's button to focus depends on the values it was given.
  if (first_ == firstCluster_ && firstCluster_) first_ = ClusterFocus(*firstCluster_);
  if (first_) first_->setFocus();
  return exec() == ResultCode::Accept ? DialogEnd::Accepted : DialogEnd::Cancelled;
}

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
