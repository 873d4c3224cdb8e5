#include "switch/switch_options.h"

#include <charconv>

namespace tw {
namespace {

struct NumberOption {
  const char* name;
  int SwitchOptions::*field;
  int low;
  int high;
};

const NumberOption kNumberOptions[] = {
    {"--modem-check", &SwitchOptions::modemCheckMinutes, 0, 1440},
    {"--answer-rings", &SwitchOptions::answerRings, 1, 20},
    {"--mailer-window", &SwitchOptions::mailerWindow, 1, 60},
};

bool ParseInt(const std::string& text, int* out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *out);
  return ec == std::errc() && ptr == end && !text.empty();
}

}  // namespace

ParsedSwitchArgs ParseSwitchArgs(const std::vector<std::string>& args) {
  ParsedSwitchArgs parsed;
  // --help and --version win wherever they stand, even after a faulty option.
  for (const std::string& arg : args) {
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
    if (arg == "--line-settings") parsed.options.lineSettings = true;
    if (arg == "--mailer") {
      parsed.options.mailer = true;
      continue;
    }
    if (arg == "--carrier" || arg.rfind("--carrier=", 0) == 0) {
      std::string value;
      if (arg != "--carrier") value = arg.substr(10);
      else if (i + 1 < args.size()) value = args[++i];
      if (value != "dcd" && value != "connect") {
        parsed.action = ParsedSwitchArgs::Action::Error;
        parsed.error = "--carrier takes dcd or connect, not \"" + value + "\"";
        return parsed;
      }
      parsed.options.carrierFromReports = value == "connect";
      continue;
    }
    for (const NumberOption& option : kNumberOptions) {
      std::string value;
      const std::string name = option.name;
      if (arg == name) {
        if (i + 1 >= args.size()) {
          parsed.action = ParsedSwitchArgs::Action::Error;
          parsed.error = name + " needs a number";
          return parsed;
        }
        value = args[++i];
      } else if (arg.rfind(name + "=", 0) == 0) {
        value = arg.substr(name.size() + 1);
      } else {
        continue;
      }
      int number = 0;
      if (!ParseInt(value, &number) || number < option.low || number > option.high) {
        parsed.action = ParsedSwitchArgs::Action::Error;
        parsed.error = name + " takes a whole number from " + std::to_string(option.low) +
                       " to " + std::to_string(option.high) + ", not \"" + value + "\"";
        return parsed;
      }
      parsed.options.*option.field = number;
      break;
    }
  }
  return parsed;
}

const char* SwitchUsage() {
  return "Usage: tarnwick [OPTION]...\n"
         "The call switch: watches the modem on COMn (from TARNWICK.CFG in the current\n"
         "directory), answers a ring, and ends with an exit code that tells the operator's\n"
         "loop script what to run. Other arguments are ignored.\n"
         "\n"
         "  --modem-check MINUTES  after MINUTES with nothing from the modem between calls,\n"
         "                         check that it still answers AT (default: off)\n"
         "  --answer-rings N       answer on the Nth ring of a call (default: 1)\n"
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
