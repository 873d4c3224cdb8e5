// The table of TARNWICK.CFG's fields, and the checked and unchecked ways to set one.
#include "config/config_fields.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "config/character_names.h"
#include "platform/cp437.h"

namespace tw {

namespace {

using Kind = ConfigField::Kind;
using R = TConfigRecord;

// Only the members this kind uses are set, so `text` stays null in a choice's row. Callers must
// look at `kind` before they go through `word` or `text`.
ConfigField Choice(const char* name, std::uint16_t R::*word, std::vector<ConfigChoice> choices,
                   const char* meaning) {
  ConfigField f;
  f.name = name;
  f.kind = Kind::kChoice;
  f.word = word;
  f.choices = std::move(choices);
  f.meaning = meaning;
  return f;
}

// The checked path tests a number against low..high and not against `capacity`, so a row's `high`
// must not have more digits than the record has room for: 32000 just fits the 5 of RingHighTone.
ConfigField Number(const char* name, std::string R::*text, std::size_t capacity, int low,
                   int high, const char* meaning) {
  ConfigField f;
  f.name = name;
  f.kind = Kind::kNumber;
  f.text = text;
  f.capacity = capacity;
  f.low = low;
  f.high = high;
  f.meaning = meaning;
  return f;
}

ConfigField Text(const char* name, std::string R::*text, std::size_t capacity,
                 const char* meaning) {
  ConfigField f;
  f.name = name;
  f.kind = Kind::kText;
  f.text = text;
  f.capacity = capacity;
  f.meaning = meaning;
  return f;
}

// A yes-or-no field takes every pair a person writes for one.
const std::vector<ConfigChoice> kOnOff = {{0, "off|no|false|0"}, {1, "on|yes|true|1"}};

// ConvertSwitchConfig looks up rows by these names and uses the result without a null test, so a
// renamed row must be renamed there too. It also takes the code of BaudRate's last choice as the
// highest one, so that list must stay in rising order.
std::vector<ConfigField> MakeTable() {
  return {
      Choice("ComPort", &R::ComPort,
             {{0, "COM1|1"}, {1, "COM2|2"}, {2, "COM3|3"}, {3, "COM4|4"}},
             "the modem's port (COM1..COM4, or 1..4): ./COMn in the node's directory, else /dev/ttyS<n-1>"),
      Choice("BaudRate", &R::BaudRate,
             {{0, "1200"}, {1, "2400"}, {2, "9600"}, {3, "19200"}, {4, "38400"}, {5, "57600"}},
             "the line's rate in bps; its place in the list (1..6) is the speed code of the "
             "local logon and event exit codes"),
      Choice("Parity", &R::Parity,
             {{0, "none|n"}, {1, "even|e"}, {2, "odd|o"}, {3, "mark|m"}, {4, "space|s"}},
             "the line's parity"),
      Choice("DataBits", &R::DataBits, {{0, "7"}, {1, "8"}}, "the line's data bits"),
      Choice("StopBits", &R::StopBits, {{0, "1"}, {1, "2"}}, "the line's stop bits"),
      Text("InitString", &R::InitString, 40, "sent to the modem at start and after each call"),
      Text("AnswerString", &R::AnswerString, 40, "sent to answer a ring"),
      Text("OffHookString", &R::OffHookString, 40, "sent to take the line off hook"),
      Text("HangUpString", &R::HangUpString, 40, "sent to hang up"),
      Choice("HardwareFlow", &R::HardwareFlow, {{0, "off|no|false|none|0"}, {1, "on|yes|true|cts/rts|1"}},
             "wait for CTS before each byte sent (CTS/RTS flow control)"),
      Text("Reserved1", &R::Reserved1, 5, "kept as it is; unused"),
      Text("Reserved2", &R::Reserved2, 5, "kept as it is; unused"),
      Number("ExitCodeModifier", &R::ExitCodeModifier, 10, 0, 240,
             "added to a caller's connect code (1..6) and to the local logon's exit code"),
      Text("PleaseWaitText", &R::PleaseWaitText, 80, "kept for the setup program; the switch does not show it"),
      Number("RingHighTone", &R::RingHighTone, 5, 0, 32000,
             "the ring-through's high tone in Hz (0: silent)"),
      Number("RingLowTone", &R::RingLowTone, 5, 0, 32000,
             "the ring-through's low tone in Hz (0: silent)"),
      Number("RingLength", &R::RingLength, 5, 1, 20, "how long each ring-through sounds"),
      Number("CarrierWait", &R::CarrierWait, 5, 1, 40,
             "seconds to wait for the carrier after answering"),
      Number("RingDelay", &R::RingDelay, 5, 100, 5000, "milliseconds between ring-throughs"),
      Number("HangUpRings", &R::HangUpRings, 5, 2, 20,
             "rings of a voice caller before the switch hangs up"),
      Choice("MuteOnStart", &R::MuteOnStart, kOnOff, "start with the speaker muted"),
      Choice("SaverIndex", &R::SaverIndex,
             {{0, "default"}, {1, "random-cursor|random cursor"}, {2, "hyperspace"}, {3, "pong"},
              {4, "raindrops"}, {5, "bugs"}, {6, "bouncing-balls|bouncing balls"}, {7, "lines"},
              {8, "swirly"}, {9, "rockets"}, {10, "dots"}, {11, "random"}},
             "the screen saver; random changes it each time"),
      Number("SaverDelay", &R::SaverDelay, 2, 10, 59,
             "with SaverIndex=random, seconds between one saver and the next"),
      Number("InfoDelay", &R::InfoDelay, 2, 0, 99, "kept for the setup program; the switch does not use it"),
      Choice("ShowClock", &R::ShowClock, kOnOff, "while the ready screen is off, a clock walks along the bottom row"),
      Choice("DailyShutdown", &R::DailyShutdown, kOnOff,
             "end the switch (exit code 0) every day at ShutdownHour:ShutdownMinute"),
      Number("ShutdownHour", &R::ShutdownHour, 2, 0, 23, "the daily shut-down's hour"),
      Number("ShutdownMinute", &R::ShutdownMinute, 2, 0, 59, "the daily shut-down's minute"),
      Choice("OffHookFor", &R::OffHookFor,
             {{0, "none"}, {1, "events"}, {2, "local"}, {3, "both|events,local"}},
             "take the line off hook during events, local logons, both or neither"),
  };
}

// The cast to unsigned char matters: std::tolower is undefined for a negative char, and the bytes
// of a UTF-8 letter can be negative.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The list starts with one empty word, so the result has at least one element and
// DescribeConfigValues may take [0] without a test.
std::vector<std::string> Words(const char* words) {
  std::vector<std::string> out(1);
  for (const char* p = words; *p; ++p) {
    if (*p == '|') out.emplace_back();
    else out.back() += *p;
  }
  return out;
}

// The whole text must be the number: "12x" stops at the x and is refused, as are an empty text, a
// leading blank, a plus sign and a value too large for an int. After a refusal *out may still have
// been written ("12x" leaves 12), so use it only on true.
bool ParseInt(const std::string& text, int* out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *out);
  return !text.empty() && ec == std::errc() && ptr == end;
}

// Returns false so that a setter can refuse and give its reason in one return statement; `why` may
// be null when the caller wants no reason.
bool Fail(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

// A text holds code page 437 alone: a character outside it is refused by its name, not
// stored as the '?' the switch would show.
bool OutsideCodePage(const std::string& name, const std::string& value, std::string* why) {
  // The result runs opposite to the setters': true means the value is refused and *why is filled.
  const auto c = FirstOutsideCp437(value);
  if (!c) return false;
  Fail(why, name + ": " + DescribeCharacter(*c) +
                " is not in code page 437, the character set of TARNWICK.CFG");
  return true;
}

// Counts the single-letter insertions, deletions and replacements that turn one name into the
// other, ignoring case, with one row of the usual table kept. "cat" against "at" starts from the
// row 0 1 2, goes through 1 1 2 and 2 1 2, and ends with 1 in the last column.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // `diagonal` keeps the previous row's value one column to the left, which the loop has already
    // overwritten in `row` by the time it is needed.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// EventN: 1..10, or 0 when the name is no event's.
int EventNumber(const std::string& name) {
  // The prefix must match in case. A number out of range, as in "Event11", gives 0, so the setters
  // go on to the table and end in NoSuchField.
  if (name.rfind("Event", 0) != 0) return 0;
  int n = 0;
  if (!ParseInt(name.substr(5), &n) || n < 1 || n > kEventCount) return 0;
  return n;
}

// The record is touched only after the last test, so a refused value leaves the event as it was.
// Unchecked, the value must still have exactly three parts, since there are three members to fill.
bool SetEvent(TConfigRecord& r, int n, const std::string& value, bool checked,
              std::string* why) {
  std::vector<std::string> parts(1);
  for (char c : value) {
    if (c == ',') parts.emplace_back();
    else parts.back() += c;
  }
  const std::string form = "Event" + std::to_string(n) +
                           " takes DAYS,HH,MM (DAYS 7 columns Sunday..Saturday, X for a day "
                           "it runs, . for one it does not; HH 00..23, MM 00..59), not \"" +
                           value + "\"";
  if (parts.size() != 3) return Fail(why, form);
  if (checked) {
    // This goes before the test of the form, so that a foreign character is named instead of being
    // answered with the general DAYS,HH,MM text.
    if (OutsideCodePage("Event" + std::to_string(n), value, why)) return false;
    int hour = 0, minute = 0;
    // Fewer than seven columns pass, even none: ConvertSwitchConfig leaves the days beyond the
    // text unmarked, and an event with no X never runs.
    const bool daysGood = parts[0].size() <= 7 &&
                          parts[0].find_first_not_of("Xx. ") == std::string::npos;
    if (!daysGood || parts[1].size() > 2 || parts[2].size() > 2 || !ParseInt(parts[1], &hour) ||
        !ParseInt(parts[2], &minute) || hour < 0 || hour > 23 || minute < 0 || minute > 59)
      return Fail(why, form);
  }
  // `n` counts from 1 and the array from 0; EventNumber has already held `n` to 1..kEventCount.
  auto& e = r.Events[static_cast<std::size_t>(n - 1)];
  // The cut comes after the conversion, when each character is one byte; cutting the UTF-8 text
  // could split a character. Only the unchecked path can have anything to cut.
  e.Days = Utf8ToCp437(parts[0]).substr(0, 7);
  e.Hour = Utf8ToCp437(parts[1]).substr(0, 2);
  e.Minute = Utf8ToCp437(parts[2]).substr(0, 2);
  return true;
}

bool NoSuchField(const std::string& name, std::string* why) {
  std::string text = "no such field \"" + name + "\"";
  // One near name reads "; did you mean A?", two read "A or B?", three read "A, B or C?".
  const auto near = NearestConfigFieldNames(name);
  for (std::size_t i = 0; i < near.size(); ++i)
    text += (i == 0 ? "; did you mean " : i + 1 == near.size() ? " or " : ", ") + near[i];
  if (!near.empty()) text += "?";
  return Fail(why, text + " (twconfig --fields lists them)");
}

}  // namespace

// The table is built on the first call and never changed afterwards, so pointers to its rows, as
// FindConfigField returns them, stay good until the program ends.
const std::vector<ConfigField>& ConfigFields() {
  static const std::vector<ConfigField> table = MakeTable();
  return table;
}

const ConfigField* FindConfigField(std::string_view name) {
  for (const ConfigField& f : ConfigFields())
    if (name == f.name) return &f;
  return nullptr;
}

// The events have no rows, so one entry scored against "Event1" stands for all ten: "Evnt3" is two
// edits away and still finds it. Case costs nothing here, though FindConfigField insists on it, so
// "baudrate" scores 0 and is answered with BaudRate.
std::vector<std::string> NearestConfigFieldNames(std::string_view name) {
  std::vector<std::pair<std::size_t, std::string>> scored;
  for (const ConfigField& f : ConfigFields()) scored.emplace_back(EditDistance(name, f.name), f.name);
  scored.emplace_back(EditDistance(name, "Event1"), "Event1..Event10");
  // A stable sort keeps names of equal distance in the table's order, which decides the three that
  // are offered when more tie.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Near enough to be a slip: a third of the name's letters at most, and no more than the best.
  const std::size_t limit = std::max<std::size_t>(2, name.size() / 3);
  std::vector<std::string> out;
  // Only names that tie for the best distance pass, not the next best. The limit is 2 for names of
  // up to 8 letters and grows from there: 12 letters allow 4.
  for (const auto& [distance, candidate] : scored)
    if (distance <= limit && distance == scored.front().first && out.size() < 3)
      out.push_back(candidate);
  return out;
}

bool SetConfigField(TConfigRecord& r, const std::string& name, const std::string& value,
                    std::string* why) {
  // Events go first because the table has no rows for them.
  if (const int n = EventNumber(name)) return SetEvent(r, n, value, true, why);
  const ConfigField* f = FindConfigField(name);
  if (!f) return NoSuchField(name, why);
  const std::string wrong = name + " takes " + DescribeConfigValues(*f) + ", not \"" + value + "\"";
  switch (f->kind) {
    case Kind::kChoice:
      // Case is ignored and the code is stored, not the word: "com2" and "2" both put 1 into
      // ComPort. BaudRate lists no codes among its words, so "1" is refused there.
      for (const ConfigChoice& c : f->choices)
        for (const std::string& word : Words(c.words))
          if (Lower(value) == Lower(word)) {
            r.*f->word = c.code;
            return true;
          }
      return Fail(why, wrong);
    case Kind::kNumber: {
      int n = 0;
      if (!ParseInt(value, &n) || n < f->low || n > f->high) return Fail(why, wrong);
      // The number is written afresh, so "015" is stored as "15" and leading zeros cannot overrun
      // the field.
      r.*f->text = std::to_string(n);
      return true;
    }
    case Kind::kText: {
      if (OutsideCodePage(name, value, why)) return false;
      const std::string stored = Utf8ToCp437(value);
      // The length is measured after the conversion: "é" is two bytes in UTF-8 but one in the
      // record, so forty of them fit a field of 40.
      if (stored.size() > f->capacity) return Fail(why, wrong);
      r.*f->text = stored;
      return true;
    }
  }
  return false;
}

bool SetConfigFieldRaw(TConfigRecord& r, const std::string& name, const std::string& value,
                       std::string* why) {
  if (const int n = EventNumber(name)) return SetEvent(r, n, value, false, why);
  const ConfigField* f = FindConfigField(name);
  if (!f) return NoSuchField(name, why);
  if (f->kind == Kind::kChoice) {
    int n = 0;
    // The range test keeps the cast below from wrapping; 65536 would otherwise be stored as 0.
    if (!ParseInt(value, &n) || n < 0 || n > 0xFFFF)
      return Fail(why, name + " holds a number 0..65535, not \"" + value + "\"");
    r.*f->word = static_cast<std::uint16_t>(n);
    return true;
  }
  // Number fields come here too and are not parsed: "123" for SaverDelay, with room for 2, is
  // stored as "12", and letters are kept as they are.
  r.*f->text = Utf8ToCp437(value).substr(0, f->capacity);
  return true;
}

std::string DescribeConfigValues(const ConfigField& f) {
  switch (f.kind) {
    case Kind::kChoice: {
      std::string out;
      for (const ConfigChoice& c : f.choices) out += (out.empty() ? "" : ", ") + Words(c.words)[0];
      // On-off fields are recognised by their joined first words, so HardwareFlow gets this hint
      // as well although it has a list of its own. Changing those first words in the table would
      // silently drop the hint.
      if (f.choices.size() == 2 && out == "off, on") out += " (or no, yes; false, true; 0, 1)";
      return out;
    }
    case Kind::kNumber:
      return "a whole number from " + std::to_string(f.low) + " to " + std::to_string(f.high);
    case Kind::kText:
      return "a text of at most " + std::to_string(f.capacity) + " characters";
  }
  return {};
}

}  // namespace tw
