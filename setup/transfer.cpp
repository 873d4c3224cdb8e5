/*
 * Moves values between a working copy and a TransferRecord through a list of pointers to the
 * copy's fields. TransferFields builds that list, GetTransfer reads through it and SetTransfer
 * writes back through it, so the working copy must stay alive and in place while the list is used.
 * Only position ties a value to its field: a list that departs from the order of the dialog's
 * controls would put values into the wrong fields.
 */
#include "setup/transfer.h"

#include "platform/cp437.h"

namespace tw::setup {

std::vector<FieldRef> TransferFields(TCommData& d) {
  return {&d.ComPort, &d.BaudRate, &d.Parity, &d.DataBits, &d.StopBits};
}

std::vector<FieldRef> TransferFields(std::uint16_t& hardwareFlow) { return {&hardwareFlow}; }

std::vector<FieldRef> TransferFields(TModemStringsData& d) {
  return {TextField{&d.InitString, kModemStringCapacity},
          TextField{&d.AnswerString, kModemStringCapacity},
          TextField{&d.OffHookString, kModemStringCapacity},
          TextField{&d.HangUpString, kModemStringCapacity}};
}

std::vector<FieldRef> TransferFields(TRingData& d) {
  return {TextField{&d.RingHighTone, kToneCapacity},
          TextField{&d.RingLowTone, kToneCapacity},
          TextField{&d.RingLength, kRingLengthCapacity},
          TextField{&d.CarrierWait, kCarrierWaitCapacity},
          TextField{&d.RingDelay, kRingDelayCapacity},
          TextField{&d.HangUpRings, kHangUpRingsCapacity},
          &d.MuteOnStart};
}

std::vector<FieldRef> TransferFields(TExitData& d) {
  return {TextField{&d.ExitCodeModifier, kExitCodeModifierCapacity},
          TextField{&d.PleaseWaitText, kPleaseWaitCapacity}};
}

std::vector<FieldRef> TransferFields(TSaverData& d) {
  return {&d.SaverIndex, TextField{&d.SaverDelay, kSaverDelayCapacity},
          TextField{&d.InfoDelay, kInfoDelayCapacity}, &d.ShowClock};
}

std::vector<FieldRef> TransferFields(TEventData& d) {
  std::vector<FieldRef> fields;
  // By reference, since the list keeps addresses inside d. Event i takes positions 3i to 3i+2, and
  // the four shutdown values follow the last event.
  for (auto& e : d.Events) {
    fields.push_back(TextField{&e.Days, kDaysCapacity});
    fields.push_back(TextField{&e.Hour, kTimeCapacity});
    fields.push_back(TextField{&e.Minute, kTimeCapacity});
  }
  fields.push_back(&d.DailyShutdown);
  fields.push_back(TextField{&d.ShutdownHour, kTimeCapacity});
  fields.push_back(TextField{&d.ShutdownMinute, kTimeCapacity});
  fields.push_back(&d.OffHookFor);
  return fields;
}

namespace {

// The first `count` characters of a UTF-8 text.
std::string FirstCharacters(const std::string& utf8, std::size_t count) {
  std::size_t i = 0;
  // Each round takes a lead byte and its continuation bytes (10xxxxxx), so a cut never splits a
  // character: one character of "éa" is two bytes.
  for (std::size_t n = 0; n < count && i < utf8.size(); ++n) {
    ++i;
    while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
  }
  return utf8.substr(0, i);
}

// The kind of field decides which alternative of TransferValue the record gets.
struct Getter {
  TransferValue operator()(const TextField& f) const { return *f.text; }
  TransferValue operator()(std::uint16_t* w) const { return *w; }
};

}  // namespace

TransferRecord GetTransfer(const std::vector<FieldRef>& fields) {
  TransferRecord values;
  for (const auto& f : fields) values.push_back(std::visit(Getter{}, f));
  return values;
}

// Stops at the shorter list, and a value of the wrong kind leaves its field as it was.
void SetTransfer(const std::vector<FieldRef>& fields, const TransferRecord& values) {
  for (std::size_t i = 0; i < fields.size() && i < values.size(); ++i) {
    if (const auto* text = std::get_if<TextField>(&fields[i])) {
      if (const auto* v = std::get_if<std::string>(&values[i]))
        *text->text = FirstCharacters(*v, text->capacity);
    } else if (const auto* v = std::get_if<std::uint16_t>(&values[i])) {
      *std::get<std::uint16_t*>(fields[i]) = *v;
    }
  }
}

std::uint16_t MergeCheckBoxes(std::uint16_t loaded, std::uint16_t checked, std::size_t boxCount) {
  // Three boxes give mask 7: loaded 10 and checked 5 make 8 | 5 = 13. From 16 boxes on the whole
  // word comes from `checked`, and the shift stays within range.
  const auto mask = static_cast<std::uint16_t>(boxCount >= 16 ? 0xFFFF : (1u << boxCount) - 1);
  return static_cast<std::uint16_t>((loaded & ~mask) | (checked & mask));
}

}  // namespace tw::setup
