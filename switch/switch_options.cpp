// One table holds every option: its name, the field it sets and how it reads its value. A new
// option is one row (and a line of the usage text); the handler below knows only the kinds.
#include "switch/switch_options.h"

#include "platform/option_reader.h"

namespace tw {
namespace {

struct OptionRow {
  enum class Kind {
    kNumber,  // --name N or --name=N, a whole number from low to high, into *number
    kFlag,    // --name alone, no value, sets *flag
    kChoice,  // --name WORD or --name=WORD, one of two words; *flag is whether it is the second
  };
  const char* name;
  const char* value;  // what the usage calls the value
  Kind kind;
  int SwitchOptions::*number = nullptr;
  int low = 0, high = 0;
  bool SwitchOptions::*flag = nullptr;
  // Position carries the meaning: words[0] stores false in *flag and words[1] stores true.
  const char* words[2] = {nullptr, nullptr};
};

constexpr OptionRow Number(const char* name, const char* value, int SwitchOptions::*field,
                           int low, int high) {
  return {name, value, OptionRow::Kind::kNumber, field, low, high, nullptr};
}
constexpr OptionRow Flag(const char* name, bool SwitchOptions::*field) {
  return {name, nullptr, OptionRow::Kind::kFlag, nullptr, 0, 0, field};
}
constexpr OptionRow Choice(const char* name, const char* value, bool SwitchOptions::*field,
                           const char* off, const char* on) {
  return {name, value, OptionRow::Kind::kChoice, nullptr, 0, 0, field, {off, on}};
}

const OptionRow kOptions[] = {
    Number("modem-check", "MINUTES", &SwitchOptions::modemCheckMinutes, 0, 1440),
    Number("answer-rings", "N", &SwitchOptions::answerRings, 1, 20),
    Number("keep-logs", "DAYS", &SwitchOptions::keepLogDays, 1, 36500),
    Choice("carrier", "dcd|connect", &SwitchOptions::carrierFromReports, "dcd", "connect"),
    Flag("line-settings", &SwitchOptions::lineSettings),
    Flag("mailer", &SwitchOptions::mailer),
    Number("mailer-window", "SECONDS", &SwitchOptions::mailerWindow, 1, 60),
};

}  // namespace

ParsedSwitchArgs ParseSwitchArgs(const std::vector<std::string>& args) {
  OptionTable table;
  for (const OptionRow& row : kOptions)
    table.options.push_back({row.name, 0, row.value, static_cast<int>(&row - kOptions)});
  // Words without a '-' are the loop script's own and ignored (every operand is), but "-"
  // alone would be one the switch took for an option: it is refused like any unknown one.
  table.dashIsOption = true;
  table.seeHelpOf = "tarnwick";  // the switch prints no usage after an error

  ParsedSwitchArgs parsed;
  std::vector<std::string> words = args;
  std::vector<char*> argv{const_cast<char*>("tarnwick")};
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const CommandLine line = ReadCommandLine(
      static_cast<int>(argv.size() - 1), argv.data(), table, [&](const GivenOption& o) {
        const OptionRow& row = kOptions[o.id];
        switch (row.kind) {
          case OptionRow::Kind::kFlag:
            parsed.options.*row.flag = true;
            return std::string();
          case OptionRow::Kind::kChoice:
            if (o.value != row.words[0] && o.value != row.words[1])
              return BadValue(o, std::string("is not ") + row.words[0] + " or " + row.words[1]);
            parsed.options.*row.flag = o.value == row.words[1];
            return std::string();
          case OptionRow::Kind::kNumber:
            if (const auto n = WholeNumber(o.value, row.low, row.high)) {
              parsed.options.*row.number = static_cast<int>(*n);
              return std::string();
            }
            return BadValue(o, "is not a whole number from " + std::to_string(row.low) +
                                   " to " + std::to_string(row.high));
        }
        return std::string();
      });
  parsed.action = line.outcome;
  parsed.error = line.error;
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
