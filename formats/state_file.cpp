// The state file's text, written and read by one table of keys, so the writer and every
// reader agree on the names.
#include "formats/state_file.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace tw {

namespace {

// One row serves both directions: StateToken and StateWords search by state, StateFromToken by
// token. A state added to the enum without a row here would be written as not-running.
struct StateName {
  SwitchState state;
  std::string_view token;
  std::string_view words;
};

constexpr std::array<StateName, 6> kStates = {{
    {SwitchState::Waiting, "waiting", "waiting"},
    {SwitchState::Answering, "answering", "answering"},
    {SwitchState::InCall, "in-call", "in a call"},
    {SwitchState::InEvent, "in-event", "in an event"},
    {SwitchState::LineLost, "line-lost", "line lost"},
    {SwitchState::NotRunning, "not-running", "not running"},
}};

struct HandoverName {
  Handover handover;
  std::string_view token;
};

// Handover::None has no row, so HandoverToken returns an empty string for it and EncodeStateFile
// leaves the key out. An empty value read back is refused.
constexpr std::array<HandoverName, 4> kHandovers = {{
    {Handover::Caller, "caller"},
    {Handover::Mailer, "mailer"},
    {Handover::Local, "local"},
    {Handover::Event, "event"},
}};

using TextField = std::string StateFileRecord::*;
using LongField = long StateFileRecord::*;

// A row must set exactly one of text, number and handover. The writer and the reader test
// handover, then text, and otherwise use number unchecked, so a row with none of them would go
// through a null member pointer.
struct Key {
  std::string_view name;
  TextField text = nullptr;
  LongField number = nullptr;
  bool handover = false;
};

// In file order, after "state".
constexpr std::array<Key, 13> kKeys = {{
    {"since", &StateFileRecord::since},
    {"detail", &StateFileRecord::detail},
    {"speed", &StateFileRecord::speed},
    {"mailer", &StateFileRecord::mailer},
    {"handover", nullptr, nullptr, true},
    {"event", nullptr, &StateFileRecord::event},
    {"exit", nullptr, &StateFileRecord::exitCode},
    {"pid", nullptr, &StateFileRecord::pid},
    {"pid_start", nullptr, &StateFileRecord::pidStart},
    {"supervisor", nullptr, &StateFileRecord::supervisor},
    {"supervisor_start", nullptr, &StateFileRecord::supervisorStart},
    {"line", &StateFileRecord::line},
    {"lock", &StateFileRecord::lock},
}};

// A value stays on its line: control characters (a line feed above all) become blanks.
std::string OneLine(std::string_view text) {
  std::string out(text);
  // The unsigned cast matters where char is signed: bytes from 0x80 up would otherwise compare
  // below 0x20 and be blanked.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

// Takes only a whole decimal number of zero or more: "12x", "+5", "-1" and a value too large for
// the type all fail. A refused "-1" has already been stored in *out, so *out must not be used
// after false.
template <typename Number>
bool ParseNumber(std::string_view text, Number* out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *out);
  return ec == std::errc() && ptr == end && !text.empty() && *out >= 0;
}

}  // namespace

std::string_view StateToken(SwitchState state) {
  for (const auto& s : kStates)
    if (s.state == state) return s.token;
  return "not-running";
}

std::string_view StateWords(SwitchState state) {
  for (const auto& s : kStates)
    if (s.state == state) return s.words;
  return "not running";
}

std::optional<SwitchState> StateFromToken(std::string_view token) {
  for (const auto& s : kStates)
    if (s.token == token) return s.state;
  return std::nullopt;
}

std::string_view HandoverToken(Handover handover) {
  for (const auto& h : kHandovers)
    if (h.handover == handover) return h.token;
  return {};
}

std::optional<Handover> HandoverFromToken(std::string_view token) {
  for (const auto& h : kHandovers)
    if (h.token == token) return h.handover;
  return std::nullopt;
}

std::string FormatSince(const DateTime& t) {
  char text[32];
  // The remainders bound the width of each field, so the text fits the buffer whatever the date
  // holds.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year % 10000, t.month % 100,
                t.day % 100, t.hour % 100, t.minute % 100, t.second % 100);
  return text;
}

// Zero numbers and empty texts are left out; ParseStateFile starts from a record with the same
// defaults, so they read back as 0 and empty. The state line is written even for NotRunning, since
// the reader refuses a file without one.
std::string EncodeStateFile(const StateFileRecord& r) {
  std::string out = "state=" + std::string(StateToken(r.state)) + "\n";
  for (const Key& key : kKeys) {
    std::string value;
    if (key.handover) value = HandoverToken(r.handover);
    else if (key.text) value = OneLine(r.*key.text);
    else if (r.*key.number != 0) value = std::to_string(r.*key.number);
    if (!value.empty()) out += std::string(key.name) + "=" + value + "\n";
  }
  return out;
}

// Fills a local record and hands it over only at the end, so on false the caller's record keeps
// its old contents. why may be null, record may not. A key given twice takes its last value, and
// the state line may stand anywhere.
bool ParseStateFile(std::string_view text, StateFileRecord* record, std::string* why) {
  StateFileRecord r;
  bool haveState = false;
  auto fail = [why](std::string message) {
    if (why) *why = std::move(message);
    return false;
  };
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    // Only the first '=' splits, so "detail=a=b" gives the value "a=b". A line without one is
    // skipped, not refused.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, eq), value = line.substr(eq + 1);
    if (name == "state") {
      const auto state = StateFromToken(value);
      if (!state) return fail("unknown state \"" + OneLine(value) + "\"");
      r.state = *state;
      haveState = true;
      continue;
    }
    for (const Key& key : kKeys) {
      if (key.name != name) continue;
      if (key.handover) {
        const auto handover = HandoverFromToken(value);
        if (!handover) return fail("unknown handover \"" + OneLine(value) + "\"");
        r.handover = *handover;
      } else if (key.text) r.*key.text = std::string(value);
      else if (!ParseNumber(value, &(r.*key.number)))
        return fail(std::string(name) + " is no number: \"" + OneLine(value) + "\"");
      break;
    }
  }
  if (!haveState) return fail("no state line");
  *record = std::move(r);
  return true;
}

}  // namespace tw
