// The transfer between a working copy and its dialog's controls, as the text-mode
// framework's transfer records did it: a dialog's data is the list of its data-bearing
// controls' values in insertion order (a text for an input line, a word for a radio-button
// or check-box cluster), and a working copy exposes its fields in that same order.
//
// RunSettingsDialog is the one pattern of every settings dialog: the controls start from
// the working copy, and only an end other than Cancel stores them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "setup/dialog_plan.h"
#include "setup/working_copies.h"

namespace tw::setup {

using TransferValue = std::variant<std::string, std::uint16_t>;
using TransferRecord = std::vector<TransferValue>;

struct TextField {
  std::string* text;
  std::size_t capacity;
};
using FieldRef = std::variant<TextField, std::uint16_t*>;

// The fields of each working copy in the order of its dialog's controls.
std::vector<FieldRef> TransferFields(TCommData& data);
std::vector<FieldRef> TransferFields(std::uint16_t& hardwareFlow);
std::vector<FieldRef> TransferFields(TModemStringsData& data);
std::vector<FieldRef> TransferFields(TRingData& data);
std::vector<FieldRef> TransferFields(TExitData& data);
std::vector<FieldRef> TransferFields(TSaverData& data);
std::vector<FieldRef> TransferFields(TEventData& data);

TransferRecord GetTransfer(const std::vector<FieldRef>& fields);
// Stores the values; a text longer than its field's capacity is cut to it.
void SetTransfer(const std::vector<FieldRef>& fields, const TransferRecord& values);

// A check-box word after the dialog: the bits of its `boxCount` boxes as checked, every
// other bit as it was loaded.
std::uint16_t MergeCheckBoxes(std::uint16_t loaded, std::uint16_t checked, std::size_t boxCount);

enum class DialogEnd { Accepted, Cancelled };

// Shows a dialog built from `plan` with its controls set from `values`, and on any end but
// Cancel leaves the controls' values in `values`.
using DialogRunner = std::function<DialogEnd(const DialogPlan& plan, TransferRecord& values)>;

template <class WorkingCopy>
void RunSettingsDialog(const DialogPlan& plan, WorkingCopy& copy, const DialogRunner& run) {
  const auto fields = TransferFields(copy);
  TransferRecord values = GetTransfer(fields);
  if (run(plan, values) != DialogEnd::Cancelled) SetTransfer(fields, values);
}

}  // namespace tw::setup
