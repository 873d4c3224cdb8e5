// twconfig: writes a TARNWICK.CFG, changes its fields, or shows what it holds.
//
//   twconfig [FILE]                         show every field
//   twconfig --get NAME [FILE]              print one field's value, or one of the switch's
//                                           working values (switch.SpeedCode, ...)
//   twconfig --default [FILE]               write the default record
//   twconfig --set NAME=VALUE ... [FILE]    change fields of the record in FILE (or of the
//                                           default record when FILE does not exist yet)
//
// FILE is a path whose last part is TARNWICK.CFG (default: ./TARNWICK.CFG). Word fields take
// a number, text fields their text (cut to the field's capacity); an event is set as
// EventN=DAYS,HH,MM. Nothing is checked, as in the setup program: the switch judges. The
// working values are the switch's own conversion of the record (ConvertSwitchConfig), so a
// script that reads them agrees with the switch about every clamp.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "config/config_record.h"
#include "config/switch_config.h"
#include "platform/cp437.h"
#include "platform/exit.h"
#include "platform/help_version.h"

namespace {

using tw::TConfigRecord;
using Member = std::variant<std::uint16_t TConfigRecord::*, std::string TConfigRecord::*>;

struct Field {
  const char* name;
  Member member;
};

const Field kFields[] = {
    {"ComPort", &TConfigRecord::ComPort},
    {"BaudRate", &TConfigRecord::BaudRate},
    {"Parity", &TConfigRecord::Parity},
    {"DataBits", &TConfigRecord::DataBits},
    {"StopBits", &TConfigRecord::StopBits},
    {"InitString", &TConfigRecord::InitString},
    {"AnswerString", &TConfigRecord::AnswerString},
    {"OffHookString", &TConfigRecord::OffHookString},
    {"HangUpString", &TConfigRecord::HangUpString},
    {"HardwareFlow", &TConfigRecord::HardwareFlow},
    {"Reserved1", &TConfigRecord::Reserved1},
    {"Reserved2", &TConfigRecord::Reserved2},
    {"ExitCodeModifier", &TConfigRecord::ExitCodeModifier},
    {"PleaseWaitText", &TConfigRecord::PleaseWaitText},
    {"RingHighTone", &TConfigRecord::RingHighTone},
    {"RingLowTone", &TConfigRecord::RingLowTone},
    {"RingLength", &TConfigRecord::RingLength},
    {"CarrierWait", &TConfigRecord::CarrierWait},
    {"RingDelay", &TConfigRecord::RingDelay},
    {"HangUpRings", &TConfigRecord::HangUpRings},
    {"MuteOnStart", &TConfigRecord::MuteOnStart},
    {"SaverIndex", &TConfigRecord::SaverIndex},
    {"SaverDelay", &TConfigRecord::SaverDelay},
    {"InfoDelay", &TConfigRecord::InfoDelay},
    {"ShowClock", &TConfigRecord::ShowClock},
    {"DailyShutdown", &TConfigRecord::DailyShutdown},
    {"ShutdownHour", &TConfigRecord::ShutdownHour},
    {"ShutdownMinute", &TConfigRecord::ShutdownMinute},
    {"OffHookFor", &TConfigRecord::OffHookFor},
};

// The switch's working values a script may need, as the switch computes them.
struct WorkingValue {
  const char* name;
  long (*get)(const tw::SwitchConfig&);
};

const WorkingValue kWorkingValues[] = {
    {"switch.PortNumber", [](const tw::SwitchConfig& c) -> long { return c.portNumber; }},
    {"switch.SpeedCode", [](const tw::SwitchConfig& c) -> long { return c.speedCode; }},
    {"switch.BaudValue", [](const tw::SwitchConfig& c) -> long { return c.baudValue; }},
    {"switch.ExitCodeModifier",
     [](const tw::SwitchConfig& c) -> long { return c.exitCodeModifier; }},
    {"switch.CarrierWait", [](const tw::SwitchConfig& c) -> long { return c.carrierWait; }},
    {"switch.RingDelay", [](const tw::SwitchConfig& c) -> long { return c.ringDelay; }},
    {"switch.HangUpRings", [](const tw::SwitchConfig& c) -> long { return c.hangUpRings; }},
    {"switch.SaverNumber", [](const tw::SwitchConfig& c) -> long { return c.saverNumber; }},
    {"switch.SaverDelay", [](const tw::SwitchConfig& c) -> long { return c.saverDelay; }},
};

void Show(const TConfigRecord& r) {
  for (const Field& f : kFields) {
    if (auto w = std::get_if<std::uint16_t TConfigRecord::*>(&f.member))
      std::printf("%-18s %u\n", f.name, r.**w);
    else
      std::printf("%-18s \"%s\"\n", f.name,
                  tw::Cp437ToUtf8(r.*std::get<std::string TConfigRecord::*>(f.member)).c_str());
  }
  for (int i = 0; i < tw::kEventCount; ++i) {
    const auto& e = r.Events[static_cast<std::size_t>(i)];
    std::printf("Event%-13d \"%s\",\"%s\",\"%s\"\n", i + 1, tw::Cp437ToUtf8(e.Days).c_str(),
                tw::Cp437ToUtf8(e.Hour).c_str(), tw::Cp437ToUtf8(e.Minute).c_str());
  }
}

// Prints one value, bare: a number, a text as UTF-8, an event as DAYS,HH,MM (the form --set
// takes). False when NAME is neither a field nor a working value.
bool Get(const TConfigRecord& r, const std::string& name) {
  for (const WorkingValue& v : kWorkingValues)
    if (name == v.name) {
      std::printf("%ld\n", v.get(tw::ConvertSwitchConfig(r)));
      return true;
    }
  for (const Field& f : kFields) {
    if (name != f.name) continue;
    if (auto w = std::get_if<std::uint16_t TConfigRecord::*>(&f.member))
      std::printf("%u\n", r.**w);
    else
      std::printf("%s\n",
                  tw::Cp437ToUtf8(r.*std::get<std::string TConfigRecord::*>(f.member)).c_str());
    return true;
  }
  if (name.rfind("Event", 0) == 0 && name.size() > 5 &&
      name.find_first_not_of("0123456789", 5) == std::string::npos) {
    const int n = std::atoi(name.c_str() + 5);
    if (n < 1 || n > tw::kEventCount) return false;
    const auto& e = r.Events[static_cast<std::size_t>(n - 1)];
    std::printf("%s,%s,%s\n", tw::Cp437ToUtf8(e.Days).c_str(), tw::Cp437ToUtf8(e.Hour).c_str(),
                tw::Cp437ToUtf8(e.Minute).c_str());
    return true;
  }
  return false;
}

bool SetEvent(TConfigRecord& r, int n, const std::string& value) {
  std::vector<std::string> parts(1);
  for (char c : value) {
    if (c == ',') parts.emplace_back();
    else parts.back() += c;
  }
  if (n < 1 || n > tw::kEventCount || parts.size() != 3) return false;
  auto& e = r.Events[static_cast<std::size_t>(n - 1)];
  e.Days = tw::Utf8ToCp437(parts[0]).substr(0, 7);
  e.Hour = tw::Utf8ToCp437(parts[1]).substr(0, 2);
  e.Minute = tw::Utf8ToCp437(parts[2]).substr(0, 2);
  return true;
}

bool Set(TConfigRecord& r, const std::string& assignment) {
  const auto eq = assignment.find('=');
  if (eq == std::string::npos) return false;
  const std::string name = assignment.substr(0, eq), value = assignment.substr(eq + 1);
  if (name.rfind("Event", 0) == 0 && name.size() > 5)
    return SetEvent(r, std::atoi(name.c_str() + 5), value);
  for (const Field& f : kFields) {
    if (name != f.name) continue;
    if (auto w = std::get_if<std::uint16_t TConfigRecord::*>(&f.member)) {
      char* end = nullptr;
      const unsigned long v = std::strtoul(value.c_str(), &end, 0);
      if (value.empty() || *end || v > 0xFFFF) return false;
      r.**w = static_cast<std::uint16_t>(v);
    } else {
      // Cut to the field's capacity as the record stores it.
      r.*std::get<std::string TConfigRecord::*>(f.member) = tw::Utf8ToCp437(value);
      r = tw::DecodeConfigRecord(tw::EncodeConfigRecord(r));
    }
    return true;
  }
  return false;
}

const char kUsage[] =
    "Usage: twconfig [FILE]\n"
    "  or:  twconfig --get NAME [FILE]\n"
    "  or:  twconfig --default [FILE]\n"
    "  or:  twconfig --set NAME=VALUE [--set NAME=VALUE ...] [FILE]\n"
    "Shows, reads or changes TARNWICK.CFG (FILE, default ./TARNWICK.CFG).\n"
    "  --get NAME        print one field (ComPort, ExitCodeModifier, Event3, ...) or one of\n"
    "                    the switch's working values after its clamps: switch.PortNumber,\n"
    "                    switch.SpeedCode, switch.BaudValue, switch.ExitCodeModifier,\n"
    "                    switch.CarrierWait, switch.RingDelay, switch.HangUpRings,\n"
    "                    switch.SaverNumber, switch.SaverDelay\n"
    "  --default         write the default record\n"
    "  --set NAME=VALUE  change a field (EventN=DAYS,HH,MM for an event)\n"
    "  -h, --help        show this help and exit\n"
    "  -V, --version     show the version and exit\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool makeDefault = false;
  std::vector<std::string> sets;
  std::string getName;
  std::string pathArg = tw::kConfigFileName;
  int files = 0;
  if (tw::AnswerHelpOrVersion(argc, argv, "twconfig", kUsage)) return 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--default") makeDefault = true;
    else if (a == "--get" && i + 1 < argc && getName.empty()) getName = argv[++i];
    else if (a.rfind("--get=", 0) == 0 && getName.empty()) getName = a.substr(6);
    else if (a == "--set" && i + 1 < argc) sets.emplace_back(argv[++i]);
    else if (a.rfind("--set=", 0) == 0) sets.push_back(a.substr(6));
    else if (!a.empty() && a[0] == '-') return Usage();
    else if (++files == 1) pathArg = a;
    else return Usage();
  }
  if (!getName.empty() && (makeDefault || !sets.empty())) return Usage();
  const std::filesystem::path path = pathArg;
  if (path.filename() != tw::kConfigFileName) {
    std::fprintf(stderr, "twconfig: the file must be named %s\n", tw::kConfigFileName);
    return 2;
  }
  const std::string dir = path.has_parent_path() ? path.parent_path().string() : ".";
  const tw::Files fs(dir);
  try {
    TConfigRecord r = tw::DefaultConfig();
    std::string why;
    const bool exists = !makeDefault && tw::ReadConfigRecord(fs, r, &why);
    if (!makeDefault && sets.empty()) {
      if (!exists) {
        std::fprintf(stderr, "twconfig: cannot open %s\n", path.c_str());
        if (!why.empty()) std::fprintf(stderr, "twconfig: %s\n", why.c_str());
        return 1;
      }
      if (getName.empty()) {
        Show(r);
      } else if (!Get(r, getName)) {
        std::fprintf(stderr, "twconfig: no field or working value named '%s'\n",
                     getName.c_str());
        return 2;
      }
      return 0;
    }
    for (const auto& s : sets)
      if (!Set(r, s)) {
        std::fprintf(stderr, "twconfig: cannot set '%s'\n", s.c_str());
        return 2;
      }
    if (!tw::WriteConfigRecord(fs, r, &why)) {
      std::fprintf(stderr, "twconfig: cannot create %s\n", path.c_str());
      if (!why.empty()) std::fprintf(stderr, "twconfig: %s\n", why.c_str());
      return 1;
    }
  } catch (const tw::RuntimeError& e) {
    std::fprintf(stderr, "twconfig: %s: %s\n", path.c_str(), tw::RuntimeErrorText(e).c_str());
    if (!e.why.empty()) std::fprintf(stderr, "twconfig: %s\n", e.why.c_str());
    return e.number;
  }
  return 0;
}
