// Every program's command line, read one way (getopt_long underneath): a table of the
// program's options, a handler that takes each one given, and the complaints worded alike,
// each naming the option in the form the user wrote it (-w or --carrier-wait). --help (-h)
// and --version (-V) belong to every table and win wherever they stand before the options
// end, even after a faulty option, so a user can always ask; AnswerOptions (help_version.h)
// then prints what was asked and gives the exit code.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/help_version.h"

namespace tw {

// One row of a program's table.
struct OptionSpec {
  const char* name;             // the long form without "--": "closing-wait"
  char letter = 0;              // the short form's letter, 0 for none
  const char* value = nullptr;  // what the value is called ("SECONDS"); nullptr: a flag
  int id = 0;                   // what the handler is told: the letter, or a number of its own
};

// One option as given.
struct GivenOption {
  int id;
  std::string name;   // "-w" when the letter was given, else "--carrier-wait" (in full, even
                      // when an abbreviation was written)
  std::string value;  // empty for a flag
};

// The one form of a complaint about an option's value, the option first:
//   --closing-wait: "abc" is not a number of seconds (0 to 86400)
std::string BadValue(const GivenOption& option, const std::string& why);

// The handler's answer to one option: empty when it is taken, else the complaint (BadValue's
// for a value; an option that cannot go with another says so in its own words).
using OptionHandler = std::function<std::string(const GivenOption&)>;

struct OptionTable {
  std::vector<OptionSpec> options;
  // The first word that is no option ends the options: it and every word after it are a
  // command's own (twline COMMAND ARG...), whatever they look like.
  bool commandFollows = false;
  // A lone "-" is an unknown option, for a program with no use for standard input; else it
  // is an operand like any word.
  bool dashIsOption = false;
  // For a program that prints no usage after an error: the name in "(see NAME --help)" after
  // an unknown option.
  const char* seeHelpOf = nullptr;
};

struct CommandLine {
  OptionOutcome outcome = OptionOutcome::Run;
  std::string error;  // for Error: one line, naming the option
  // The words that are no options, in their order, those after "--" too (with
  // commandFollows: the command and its words).
  std::vector<std::string> operands;
};

// Reads argv[1..argc) by the table, calling take for each option given, in order, until one
// is refused; from then on only --help and --version are looked for.
CommandLine ReadCommandLine(int argc, char* const* argv, const OptionTable& table,
                            const OptionHandler& take);

// A whole number in [low, high], all of the text, else nothing.
std::optional<long> WholeNumber(std::string_view text, long low, long high);

}  // namespace tw
