// One table holds every option: its name, the field it sets and how it reads its value. A new
// option is one row (and a line of the usage text); the parser below knows only the kinds.
#include "switch/switch_options.h"

#include <charconv>

namespace tw {
namespace {

// The kind decides which members mean anything: number with low and high for kNumber, flag for
// kFlag and kChoice, words for kChoice alone. The rest stay null, so the parser must test kind
// before it follows a member pointer.
struct OptionRow {
  enum class Kind {
    kNumber,  // --name N or --name=N, a whole number from low to high, into *number
    kFlag,    // --name alone, no value, sets *flag
    kChoice,  // --name WORD or --name=WORD, one of two words; *flag is whether it is the second
  };
  const char* name;
  Kind kind;
  int SwitchOptions::*number = nullptr;
  int low = 0, high = 0;
  bool SwitchOptions::*flag = nullptr;
  // Position carries the meaning: words[0] stores false in *flag and words[1] stores true.
  const char* words[2] = {nullptr, nullptr};
};

// Both bounds are inclusive. This helper and the two below fill OptionRow by position, so
// reordering or inserting a member there means changing all three.
constexpr OptionRow Number(const char* name, int SwitchOptions::*field, int low, int high) {
  return {name, OptionRow::Kind::kNumber, field, low, high, nullptr};
}
constexpr OptionRow Flag(const char* name, bool SwitchOptions::*field) {
  return {name, OptionRow::Kind::kFlag, nullptr, 0, 0, field};
}
// For --carrier the words are "dcd" and "connect", so "connect" sets carrierFromReports to true
// and "dcd" sets it back to false.
constexpr OptionRow Choice(const char* name, bool SwitchOptions::*field, const char* off,
                           const char* on) {
  return {name, OptionRow::Kind::kChoice, nullptr, 0, 0, field, {off, on}};
}

const OptionRow kOptions[] = {
    Number("--modem-check", &SwitchOptions::modemCheckMinutes, 0, 1440),
    Number("--answer-rings", &SwitchOptions::answerRings, 1, 20),
    Number("--keep-logs", &SwitchOptions::keepLogDays, 1, 36500),
    Choice("--carrier", &SwitchOptions::carrierFromReports, "dcd", "connect"),
    Flag("--line-settings", &SwitchOptions::lineSettings),
    Flag("--mailer", &SwitchOptions::mailer),
    Number("--mailer-window", &SwitchOptions::mailerWindow, 1, 60),
};

// The whole text must be the number: "10x" stops short of end and fails, as do "", " 5", "+5" and
// a value too big for int. "-5" does parse, and is left to the caller's range check.
bool ParseInt(const std::string& text, int* out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *out);
  return ec == std::errc() && ptr == end && !text.empty();
}

// Starts from a fresh result, so options read before the faulty one are not handed back with the
// error.
ParsedSwitchArgs Failed(std::string error) {
  ParsedSwitchArgs parsed;
  parsed.action = ParsedSwitchArgs::Action::Error;
  parsed.error = std::move(error);
  return parsed;
}

}  // namespace

ParsedSwitchArgs ParseSwitchArgs(const std::vector<std::string>& args) {
  ParsedSwitchArgs parsed;
  // --help and --version win wherever they stand, even after a faulty option.
  for (const std::string& arg : args) {
    // This pass does not know which words are values, so "--carrier --help" gives the help. After
    // "--" neither option counts.
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      parsed.action = ParsedSwitchArgs::Action::Help;
      return parsed;
    }
    if (arg == "--version" || arg == "-V") {
      parsed.action = ParsedSwitchArgs::Action::Version;
      return parsed;
    }
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;  // what follows is ignored, whatever it looks like
    // A lone "-" is not skipped: it goes on to the table and ends as an unknown option.
    if (arg.empty() || arg[0] != '-') continue;
    const std::size_t equals = arg.find('=');
    // Without '=' equals is npos, and substr then takes the whole argument as the name.
    const std::string name = arg.substr(0, equals);
    const OptionRow* row = nullptr;
    for (const OptionRow& option : kOptions)
      if (name == option.name) row = &option;
    if (!row) return Failed("unknown option \"" + arg + "\" (see tarnwick --help)");
    if (row->kind == OptionRow::Kind::kFlag) {
      // The '=' alone is enough to refuse it, so "--mailer=" fails too.
      if (equals != std::string::npos) return Failed(name + " takes no value, not \"" + arg + "\"");
      parsed.options.*row->flag = true;
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      // Only the first '=' splits. "--keep-logs=" gives an empty value, which ParseInt refuses
      // below.
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // Advancing i keeps the value from being read again as an option. It is taken even when it
      // starts with '-': in "--answer-rings --mailer" the second word is the value, and fails as a
      // number.
      value = args[++i];
    } else {
      const bool word = row->kind == OptionRow::Kind::kChoice;
      return Failed(name + (word ? " needs a word" : " needs a number"));
    }
    if (row->kind == OptionRow::Kind::kChoice) {
      if (value != row->words[0] && value != row->words[1])
        return Failed(name + " takes " + row->words[0] + " or " + row->words[1] + ", not \"" +
                      value + "\"");
      parsed.options.*row->flag = value == row->words[1];
      continue;
    }
    int number = 0;
    if (!ParseInt(value, &number) || number < row->low || number > row->high)
      return Failed(name + " takes a whole number from " + std::to_string(row->low) + " to " +
                    std::to_string(row->high) + ", not \"" + value + "\"");
    // A repeated option overwrites the earlier value: "--answer-rings 2 --answer-rings=5" leaves
    // 5.
    parsed.options.*row->number = number;
  }
  return parsed;
}

// Written by hand, not built from kOptions: a changed name, choice word or default must be changed
// here as well. The pointer is to a string literal, so the caller must not free it.
const char* SwitchUsage() {
  return "Usage: tarnwick [OPTION]...\n"
         "The call switch: watches the modem on COMn (from TARNWICK.CFG in the current\n"
         "directory), answers a ring, and ends with an exit code that tells the operator's\n"
         "loop script what to run. Words that do not start with '-' are ignored; an\n"
         "unknown option ends it with code 254.\n"
         "\n"
         "  --modem-check MINUTES  after MINUTES with nothing from the modem between calls,\n"
         "                         check that it still answers AT (default: off)\n"
         "  --answer-rings N       answer on the Nth ring of a call (default: 1)\n"
         "  --keep-logs DAYS       at each new day, delete the daily logs older than DAYS\n"
         "                         days (default: every log is kept)\n"
         "  --carrier dcd|connect  what tells a caller is on line: the DCD wire (default), or\n"
         "                         for lines without one the modem's CONNECT and NO CARRIER\n"
         "  --line-settings        set the line to the configuration's rate, parity, data and\n"
         "                         stop bits at every open (default: leave them as found)\n"
         "  --mailer               after the banner, watch the caller for a mailer's\n"
         "                         greeting and end with 248 (EMSI), 249 (YooHoo) or\n"
         "                         250 (TSYNC) for one (default: off)\n"
         "  --mailer-window SECONDS  how long a silent caller is watched before it is taken\n"
         "                         for a person, from the banner's end (default: 10)\n"
         "  -h, --help             show this help and exit\n"
         "  -V, --version          show the version and exit\n";
}

}  // namespace tw
