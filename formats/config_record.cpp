/*
 * Converts the configuration record to and from its fixed-size byte image, and supplies the
 * default record. Encoding and decoding walk the same offset tables, so a field's place is stated
 * once and both directions agree on it. Words are stored low byte first; a text is a length byte
 * followed by room for its full capacity.
 */
#include "formats/config_record.h"

#include <algorithm>

namespace tw {

namespace {

struct WordField {
  std::size_t offset;
  std::uint16_t TConfigRecord::*member;
};

struct TextField {
  std::size_t offset;
  std::size_t capacity;
  std::string TConfigRecord::*member;
};

constexpr WordField kWords[] = {
    {0, &TConfigRecord::ComPort},         {2, &TConfigRecord::BaudRate},
    {4, &TConfigRecord::Parity},          {6, &TConfigRecord::DataBits},
    {8, &TConfigRecord::StopBits},        {174, &TConfigRecord::HardwareFlow},
    {316, &TConfigRecord::MuteOnStart},   {318, &TConfigRecord::SaverIndex},
    {326, &TConfigRecord::ShowClock},     {328, &TConfigRecord::DailyShutdown},
    {476, &TConfigRecord::OffHookFor},
};

// Each text takes capacity + 1 bytes because of its length byte: InitString starts at 10 with
// capacity 40, so the next text starts at 51. A changed capacity would shift everything after it.
constexpr TextField kTexts[] = {
    {10, 40, &TConfigRecord::InitString},      {51, 40, &TConfigRecord::AnswerString},
    {92, 40, &TConfigRecord::OffHookString},   {133, 40, &TConfigRecord::HangUpString},
    {176, 5, &TConfigRecord::Reserved1},       {182, 5, &TConfigRecord::Reserved2},
    {188, 10, &TConfigRecord::ExitCodeModifier}, {199, 80, &TConfigRecord::PleaseWaitText},
    {280, 5, &TConfigRecord::RingHighTone},    {286, 5, &TConfigRecord::RingLowTone},
    {292, 5, &TConfigRecord::RingLength},      {298, 5, &TConfigRecord::CarrierWait},
    {304, 5, &TConfigRecord::RingDelay},       {310, 5, &TConfigRecord::HangUpRings},
    {320, 2, &TConfigRecord::SaverDelay},      {323, 2, &TConfigRecord::InfoDelay},
    {330, 2, &TConfigRecord::ShutdownHour},    {333, 2, &TConfigRecord::ShutdownMinute},
};

// Follows ShutdownMinute, which takes the 3 bytes from 333. Ten entries of 14 bytes then reach up
// to OffHookFor at 476.
constexpr std::size_t kEventsOffset = 336;

struct EventTextField {
  std::size_t offset;  // inside the entry
  std::size_t capacity;
  std::string TEventEntry::*member;
};

constexpr EventTextField kEventTexts[] = {
    {0, 7, &TEventEntry::Days}, {8, 2, &TEventEntry::Hour}, {11, 2, &TEventEntry::Minute}};

void PutWord(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t w) {
  out[at] = static_cast<std::uint8_t>(w & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>(w >> 8);
}

std::uint16_t GetWord(const std::vector<std::uint8_t>& in, std::size_t at) {
  return static_cast<std::uint16_t>(in[at] | (in[at + 1] << 8));
}

// A text longer than its field is cut without notice. Bytes beyond the text are not written, so
// they keep what the buffer held.
void PutText(std::vector<std::uint8_t>& out, std::size_t at, std::size_t capacity,
             const std::string& text) {
  const std::size_t n = std::min(text.size(), capacity);
  out[at] = static_cast<std::uint8_t>(n);
  std::copy_n(text.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(at + 1));
}

std::string GetText(const std::vector<std::uint8_t>& in, std::size_t at, std::size_t capacity) {
  // The length byte comes from the file and may exceed the field; the limit keeps the read from
  // running into the next one. A length of 200 in a 2-character field gives 2 characters.
  const std::size_t n = std::min<std::size_t>(in[at], capacity);
  return std::string(in.begin() + static_cast<std::ptrdiff_t>(at + 1),
                     in.begin() + static_cast<std::ptrdiff_t>(at + 1 + n));
}

}  // namespace

// Word fields hold codes, not the values themselves: BaudRate 1 is 2400, DataBits 1 is 8 bits and
// SaverIndex 11 is random.
TConfigRecord DefaultConfig() {
  TConfigRecord r;
  r.ComPort = 0;
  r.BaudRate = 1;
  r.Parity = 0;
  r.DataBits = 1;
  r.StopBits = 0;
  r.InitString = "ATQ0V1X4M0";
  r.AnswerString = "ATA";
  r.OffHookString = "ATH1";
  r.HangUpString = "ATH0";
  r.HardwareFlow = 1;
  r.Reserved1 = "512";
  r.Reserved2 = "512";
  r.ExitCodeModifier = "0";
  r.PleaseWaitText = "Please Wait... The BBS Is Now Loading.";
  r.RingHighTone = "500";
  r.RingLowTone = "400";
  r.RingLength = "10";
  r.CarrierWait = "10";
  r.RingDelay = "2000";
  r.HangUpRings = "5";
  r.MuteOnStart = 0;
  r.SaverIndex = 11;
  r.SaverDelay = "30";
  r.InfoDelay = "30";
  r.ShowClock = 0;
  r.DailyShutdown = 0;
  r.ShutdownHour = "00";
  r.ShutdownMinute = "00";
  // Empty Days mark no day, so ConvertSwitchConfig leaves these events undefined.
  for (auto& e : r.Events) e = TEventEntry{"", "00", "00"};
  r.OffHookFor = 3;
  return r;
}

std::vector<std::uint8_t> EncodeConfigRecord(const TConfigRecord& record) {
  // Starting from zeros makes the unused tail of each text 0, so equal records give equal bytes.
  std::vector<std::uint8_t> out(kConfigRecordSize, 0);
  for (const auto& f : kWords) PutWord(out, f.offset, record.*f.member);
  for (const auto& f : kTexts) PutText(out, f.offset, f.capacity, record.*f.member);
  for (int i = 0; i < kEventCount; ++i)
    for (const auto& f : kEventTexts)
      PutText(out, kEventsOffset + kEventEntrySize * i + f.offset, f.capacity,
              record.Events[i].*f.member);
  return out;
}

// `bytes` must hold a whole record, as the offsets are used without a size test. Values are taken
// as they stand; ConvertSwitchConfig does the clamping.
TConfigRecord DecodeConfigRecord(const std::vector<std::uint8_t>& bytes) {
  TConfigRecord r;
  for (const auto& f : kWords) r.*f.member = GetWord(bytes, f.offset);
  for (const auto& f : kTexts) r.*f.member = GetText(bytes, f.offset, f.capacity);
  for (int i = 0; i < kEventCount; ++i)
    for (const auto& f : kEventTexts)
      r.Events[i].*f.member =
          GetText(bytes, kEventsOffset + kEventEntrySize * i + f.offset, f.capacity);
  return r;
}

}  // namespace tw
