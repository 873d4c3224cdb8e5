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

// A NUL inside a text shows as a blank, as text-mode video showed code 0, but is no typed
// space: the working copy holds it as a figure space (one blank cell, and no character
// CP437 has), so that a dialog's accept gives it back as the NUL it was.
constexpr std::string_view kNulStandIn = "\u2007";

std::string ToWorkingText(std::string_view cp437Text) {
  std::string out;
  for (std::size_t from = 0;;) {
    const std::size_t nul = cp437Text.find('\0', from);
    out += Cp437ToUtf8(cp437Text.substr(from, nul - from));
    if (nul == std::string_view::npos) return out;
    out += kNulStandIn;
    from = nul + 1;
  }
}

std::string FromWorkingText(const std::string& utf8) {
  std::string out;
  for (std::size_t from = 0;;) {
    const std::size_t nul = utf8.find(kNulStandIn, from);
    out += Utf8ToCp437(std::string_view(utf8).substr(from, nul - from));
    if (nul == std::string::npos) return out;
    out += '\0';
    from = nul + kNulStandIn.size();
  }
}

}  // namespace

WorkingCopies CopiesFromRecord(const TConfigRecord& record) {
  WorkingCopies copies;
  ForEachField(
      record, copies,
      // CP437 is one byte per character: cutting the bytes cuts the characters.
      [](const std::string& from, std::string& to, std::size_t capacity) {
        to = ToWorkingText(std::string_view(from).substr(0, capacity));
      },
      [](const auto& from, auto& to) { to = from; });
  return copies;
}

std::optional<char32_t> FirstUnstorableCharacter(const WorkingCopies& copies) {
  std::optional<char32_t> found;
  TConfigRecord unused;
  ForEachField(
      unused, copies,
      [&found](std::string&, const std::string& from, std::size_t) {
        if (found) return;
        // A NUL's stand-in is no character of the text: it goes back as the NUL it was.
        std::string text = from;
        for (std::size_t at = text.find(kNulStandIn); at != std::string::npos;
             at = text.find(kNulStandIn, at))
          text.erase(at, kNulStandIn.size());
        found = FirstOutsideCp437(text);
      },
      [](auto&, const auto&) {});
  return found;
}

TConfigRecord RecordFromCopies(const WorkingCopies& copies) {
  TConfigRecord record;
  ForEachField(
      record, copies,
      [](std::string& to, const std::string& from, std::size_t capacity) {
        to = FromWorkingText(from).substr(0, capacity);
      },
      [](auto& to, const auto& from) { to = from; });
  return record;
}

}  // namespace tw::setup
