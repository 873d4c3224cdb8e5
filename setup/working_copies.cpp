#include "setup/working_copies.h"

#include "platform/cp437.h"

namespace tw::setup {

namespace {

// Every field that moves between the record and the working copies, once: each text with
// the working capacity that Load cuts it to, each word as it is. Both directions of the
// transfer walk this one list, so a field cannot be saved and then forgotten by Load.
template <class Record, class Copies, class OnText, class OnWord>
void ForEachField(Record& r, Copies& c, OnText text, OnWord word) {
  word(r.ComPort, c.comm.ComPort);
  word(r.BaudRate, c.comm.BaudRate);
  word(r.Parity, c.comm.Parity);
  word(r.DataBits, c.comm.DataBits);
  word(r.StopBits, c.comm.StopBits);
  word(r.HardwareFlow, c.HardwareFlow);
  text(r.InitString, c.modemStrings.InitString, kModemStringCapacity);
  text(r.AnswerString, c.modemStrings.AnswerString, kModemStringCapacity);
  text(r.OffHookString, c.modemStrings.OffHookString, kModemStringCapacity);
  text(r.HangUpString, c.modemStrings.HangUpString, kModemStringCapacity);
  text(r.ExitCodeModifier, c.exit.ExitCodeModifier, kExitCodeModifierCapacity);
  text(r.PleaseWaitText, c.exit.PleaseWaitText, kPleaseWaitCapacity);
  text(r.RingHighTone, c.ring.RingHighTone, kToneCapacity);
  text(r.RingLowTone, c.ring.RingLowTone, kToneCapacity);
  text(r.RingLength, c.ring.RingLength, kRingLengthCapacity);
  text(r.CarrierWait, c.ring.CarrierWait, kCarrierWaitCapacity);
  text(r.RingDelay, c.ring.RingDelay, kRingDelayCapacity);
  text(r.HangUpRings, c.ring.HangUpRings, kHangUpRingsCapacity);
  word(r.MuteOnStart, c.ring.MuteOnStart);
  word(r.SaverIndex, c.savers.SaverIndex);
  text(r.SaverDelay, c.savers.SaverDelay, kSaverDelayCapacity);
  text(r.InfoDelay, c.savers.InfoDelay, kInfoDelayCapacity);
  word(r.ShowClock, c.savers.ShowClock);
  for (std::size_t i = 0; i < r.Events.size(); ++i) {
    text(r.Events[i].Days, c.events.Events[i].Days, kDaysCapacity);
    text(r.Events[i].Hour, c.events.Events[i].Hour, kTimeCapacity);
    text(r.Events[i].Minute, c.events.Events[i].Minute, kTimeCapacity);
  }
  word(r.DailyShutdown, c.events.DailyShutdown);
  text(r.ShutdownHour, c.events.ShutdownHour, kTimeCapacity);
  text(r.ShutdownMinute, c.events.ShutdownMinute, kTimeCapacity);
  word(r.OffHookFor, c.events.OffHookFor);
  // Not the operator's texts: their bytes go back exactly as they came.
  word(r.Reserved1, c.Reserved1);
  word(r.Reserved2, c.Reserved2);
}

}  // namespace

WorkingCopies CopiesFromRecord(const TConfigRecord& record) {
  WorkingCopies copies;
  ForEachField(
      record, copies,
      // CP437 is one byte per character: cutting the bytes cuts the characters.
      [](const std::string& from, std::string& to, std::size_t capacity) {
        to = Cp437ToUtf8(std::string_view(from).substr(0, capacity));
      },
      [](const auto& from, auto& to) { to = from; });
  return copies;
}

TConfigRecord RecordFromCopies(const WorkingCopies& copies) {
  TConfigRecord record;
  ForEachField(
      record, copies,
      [](std::string& to, const std::string& from, std::size_t capacity) {
        to = Utf8ToCp437(from).substr(0, capacity);
      },
      [](auto& to, const auto& from) { to = from; });
  return record;
}

}  // namespace tw::setup
