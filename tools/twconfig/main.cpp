// twconfig: writes a TARNWICK.CFG, changes its fields, or shows what it holds.
//
//   twconfig [FILE]                         show every field (a choice as --set takes it)
//   twconfig --get NAME [FILE]              print one field's value, or one of the switch's
//                                           working values (switch.SpeedCode, ...)
//   twconfig --default [FILE]               write the default record
//   twconfig --set NAME=VALUE ... [FILE]    change fields of the record in FILE (or of the
//                                           default record when FILE does not exist yet)
//   twconfig --raw --set NAME=VALUE ...     the same, storing the record's own values
//   twconfig --fields                       list every field, its values and meaning
//
// FILE is any path (default: ./TARNWICK.CFG). --set takes what a person writes and refuses
// what the switch would not keep, by the field table the switch's load clamps by
// (config/config_fields.h): BaudRate=57600, ComPort=COM2, Parity=even, ExitCodeModifier=20.
// --raw stores numbers as the record holds them (BaudRate=5), unchecked, for tests and
// repairs. The working values are the switch's own conversion of the record
// (ConvertSwitchConfig), so a script that reads them agrees with the switch about every clamp.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "config/config_fields.h"
#include "config/config_file.h"
#include "config/configured_exit_codes.h"
#include "config/switch_config.h"
#include "platform/cp437.h"
#include "platform/exit.h"
#include "platform/help_version.h"
#include "platform/option_reader.h"

namespace {

using tw::TConfigRecord;
using tw::ConfigField;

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

// A choice field as a person writes it (the form --set takes: 57600, COM2, even), or its code
// when it is none of the choices (a record written with --raw, or by another program).
std::string ChoiceText(const ConfigField& f, std::uint16_t code) {
  for (const tw::ConfigChoice& c : f.choices)
    if (c.code == code) {
      const std::string words = c.words;
      return words.substr(0, words.find('|'));
    }
  return "code " + std::to_string(code) + ", none of " + tw::DescribeConfigValues(f);
}

void Show(const TConfigRecord& r) {
  for (const ConfigField& f : tw::ConfigFields()) {
    if (f.word)
      std::printf("%-18s %s\n", f.name, ChoiceText(f, r.*f.word).c_str());
    else
      std::printf("%-18s \"%s\"\n", f.name, tw::Cp437ToUtf8(r.*f.text).c_str());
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
  if (const ConfigField* f = tw::FindConfigField(name)) {
    if (f->word)
      std::printf("%u\n", r.*f->word);
    else
      std::printf("%s\n", tw::Cp437ToUtf8(r.*f->text).c_str());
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

// ASSIGNMENT has its '=' (the command line was refused without one).
bool Set(TConfigRecord& r, const std::string& assignment, bool raw, std::string* why) {
  const auto eq = assignment.find('=');
  const std::string name = assignment.substr(0, eq), value = assignment.substr(eq + 1);
  return raw ? tw::SetConfigFieldRaw(r, name, value, why) : tw::SetConfigField(r, name, value, why);
}

// Said once, on standard error, for a record written or shown whose exit codes meet: not a
// refusal, since the loop script tells them apart, but a batch file testing codes cannot.
void WarnOfMeetingCodes(const TConfigRecord& r) {
  const std::vector<std::string> lines =
      tw::ExitCodeMeetingWarning(tw::ExitCodeMeetings(tw::ConvertSwitchConfig(r)));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (i == 0) line = "warning: " + std::string(1, static_cast<char>(std::tolower(line[0]))) +
                       line.substr(1);
    std::fprintf(stderr, "twconfig: %s\n", line.c_str());
  }
}

void ListFields() {
  for (const ConfigField& f : tw::ConfigFields())
    std::printf("%-18s %s\n%-18s   %s\n", f.name, tw::DescribeConfigValues(f).c_str(), "",
                f.meaning);
  std::printf("%-18s %s\n%-18s   %s\n", "Event1..Event10", "DAYS,HH,MM", "",
              "DAYS: 7 columns Sunday..Saturday, X on the days it runs, . on the others");
}

const char kUsage[] =
    "Usage: twconfig [FILE]\n"
    "  or:  twconfig --get NAME [FILE]\n"
    "  or:  twconfig --default [FILE]\n"
    "  or:  twconfig [--raw] --set NAME=VALUE [--set NAME=VALUE ...] [FILE]\n"
    "  or:  twconfig --fields\n"
    "Shows, reads or changes TARNWICK.CFG (FILE, default ./TARNWICK.CFG).\n"
    "  --get NAME        print one field (ComPort, ExitCodeModifier, Event3, ...) or one of\n"
    "                    the switch's working values after its clamps: switch.PortNumber,\n"
    "                    switch.SpeedCode, switch.BaudValue, switch.ExitCodeModifier,\n"
    "                    switch.CarrierWait, switch.RingDelay, switch.HangUpRings,\n"
    "                    switch.SaverNumber, switch.SaverDelay\n"
    "  --default         write the default record\n"
    "  --set NAME=VALUE  change a field to a value as a person writes it (BaudRate=57600,\n"
    "                    ComPort=COM2, Parity=even; EventN=DAYS,HH,MM for an event);\n"
    "                    a value the switch would not keep is refused\n"
    "  --raw             --set stores the record's own numbers (BaudRate=5), unchecked\n"
    "  --fields          list every field with its values and meaning\n"
    "  -h, --help        show this help and exit\n"
    "  -V, --version     show the version and exit\n";

constexpr tw::ProgramAnswers kAnswers{"twconfig", kUsage, 2, true};

int Usage(const std::string& wrong) {
  return *tw::AnswerOptions(tw::OptionOutcome::Error, kAnswers, wrong);
}

// What keeps PATH from being read, in a few words: the refusal the file rules gave, or what
// is at the name. Empty when nothing is there at all, the one case in which --set may make
// the file from the default record: any other would lose the configuration that is there.
std::string WhyNotRead(const std::filesystem::path& path, const std::string& refused) {
  if (!refused.empty()) return refused;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? "" : std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "it is a directory";
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  return "no permission to read it";
}

}  // namespace

int main(int argc, char** argv) {
  enum { kDefault = 1000, kRaw, kFields, kGet, kSet };
  tw::OptionTable table;
  table.options = {
      {"get", 0, "NAME", kGet},
      {"set", 0, "NAME=VALUE", kSet},
      {"default", 0, nullptr, kDefault},
      {"raw", 0, nullptr, kRaw},
      {"fields", 0, nullptr, kFields},
  };
  table.dashIsOption = true;  // FILE is a file: standard input is no configuration
  bool makeDefault = false, raw = false, fields = false;
  std::vector<std::string> sets;
  std::string getName;
  const tw::CommandLine line =
      tw::ReadCommandLine(argc, argv, table, [&](const tw::GivenOption& o) -> std::string {
        switch (o.id) {
          case kDefault: makeDefault = true; break;
          case kRaw: raw = true; break;
          case kFields: fields = true; break;
          case kGet:
            if (!getName.empty()) return "one --get at a time";
            if (o.value.empty()) return tw::BadValue(o, "is not a field's name");
            getName = o.value;
            break;
          case kSet:
            if (o.value.find('=') == std::string::npos) return tw::BadValue(o, "is no NAME=VALUE");
            sets.push_back(o.value);
            break;
        }
        return {};
      });
  if (const auto code = tw::AnswerOptions(line.outcome, kAnswers, line.error)) return *code;
  if (fields) {
    ListFields();
    return 0;
  }
  if (line.operands.size() > 1)
    return Usage("one file only, not " + line.operands[0] + " and " + line.operands[1]);
  const std::string pathArg = line.operands.empty() ? tw::kConfigFileName : line.operands[0];
  if (!getName.empty() && (makeDefault || !sets.empty()))
    return Usage("--get goes alone, without --set or --default");
  const std::filesystem::path path = pathArg;
  const std::string dir = path.has_parent_path() ? path.parent_path().string() : ".";
  const std::string fileName = path.filename().string();
  const tw::Files fs(dir);
  try {
    TConfigRecord r = tw::DefaultConfig();
    std::string why;
    const bool exists = !makeDefault && tw::ReadConfigRecord(fs, r, &why, fileName);
    if (!makeDefault && !exists) {
      const std::string hindrance = WhyNotRead(path, why);
      if (!hindrance.empty()) {
        std::fprintf(stderr, "twconfig: cannot read %s: %s%s\n", path.c_str(), hindrance.c_str(),
                     sets.empty() ? "" : "; left as it is");
        return 1;
      }
      if (sets.empty()) {
        std::fprintf(stderr,
                     "twconfig: %s: no such file (twconfig --default or twsetup makes one)\n",
                     path.c_str());
        return 1;
      }
    }
    if (!makeDefault && sets.empty()) {
      if (getName.empty()) {
        Show(r);
        WarnOfMeetingCodes(r);
      } else if (!Get(r, getName)) {
        std::string error;
        tw::SetConfigField(r, getName, "", &error);  // says "no such field", with the nearest
        std::fprintf(stderr, "twconfig: %s\n", error.c_str());
        return 2;
      }
      return 0;
    }
    for (const auto& s : sets) {
      std::string error;
      if (!Set(r, s, raw, &error)) {
        std::fprintf(stderr, "twconfig: %s\n", error.c_str());
        return 2;
      }
    }
    if (!tw::WriteConfigRecord(fs, r, &why, fileName)) {
      std::fprintf(stderr, "twconfig: cannot create %s\n", path.c_str());
      if (!why.empty()) std::fprintf(stderr, "twconfig: %s\n", why.c_str());
      return 1;
    }
    WarnOfMeetingCodes(r);
  } catch (const tw::RuntimeError& e) {
    std::fprintf(stderr, "twconfig: %s: %s\n", path.c_str(), tw::RuntimeErrorText(e).c_str());
    if (!e.why.empty()) std::fprintf(stderr, "twconfig: %s\n", e.why.c_str());
    if (e.number == tw::kDiskReadError)
      std::fprintf(stderr,
                   "twconfig: %s is shorter than a configuration (%zu bytes); left as it is "
                   "(twconfig --default %s writes a new one)\n",
                   path.c_str(), tw::kConfigRecordSize, path.c_str());
    return e.number;
  }
  return 0;
}
