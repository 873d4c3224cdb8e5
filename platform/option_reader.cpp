#include "platform/option_reader.h"

#include <getopt.h>

#include <charconv>

namespace tw {
namespace {

// The ids of the two options every table has; a program's own are its letters or its numbers.
constexpr int kHelpId = -1;
constexpr int kVersionId = -2;

// getopt_long hands back a long option as this plus its row, apart from any letter.
constexpr int kLongBase = 256;

std::string Quoted(const std::string& word) { return "\"" + word + "\""; }

// The complaint for a word that starts like an option and is none: misspelt, or an
// abbreviation of more than one long option (getopt_long says the same of both).
std::string Unknown(const std::string& word, const std::vector<OptionSpec>& rows,
                    const OptionTable& table) {
  std::string said;
  if (word.rfind("--", 0) == 0) {
    const std::string written = word.substr(2, word.find('=') - 2);
    std::string candidates;
    int count = 0;
    for (const OptionSpec& s : rows)
      if (std::string_view(s.name).rfind(written, 0) == 0) {
        candidates += (count++ ? ", --" : "--") + std::string(s.name);
      }
    if (count > 1) said = "ambiguous option " + Quoted("--" + written) + " (" + candidates + ")";
  }
  if (said.empty()) said = "unknown option " + Quoted(word);
  if (table.seeHelpOf) said += std::string(" (see ") + table.seeHelpOf + " --help)";
  return said;
}

}  // namespace

std::string BadValue(const GivenOption& option, const std::string& why) {
  return option.name + ": " + Quoted(option.value) + " " + why;
}

CommandLine ReadCommandLine(int argc, char* const* argv, const OptionTable& table,
                            const OptionHandler& take) {
  std::vector<OptionSpec> rows = table.options;
  rows.push_back({"help", 'h', nullptr, kHelpId});
  rows.push_back({"version", 'V', nullptr, kVersionId});

  // "+": stop at the first operand; "-": hand each operand back in its place, so none is
  // moved and a lone "-" is seen where it stands. ":": a missing value is told apart.
  std::string letters = table.commandFollows ? "+:" : "-:";
  std::vector<option> longs;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const OptionSpec& s = rows[i];
    longs.push_back({s.name, s.value ? required_argument : no_argument, nullptr,
                     kLongBase + static_cast<int>(i)});
    if (s.letter) letters += std::string(1, s.letter) + (s.value ? ":" : "");
  }
  longs.push_back({nullptr, 0, nullptr, 0});
  const auto byLetter = [&](int letter) -> const OptionSpec* {
    for (const OptionSpec& s : rows)
      if (s.letter == letter) return &s;
    return nullptr;
  };
  const auto nameOf = [&](int c) {
    return c >= kLongBase ? "--" + std::string(rows[c - kLongBase].name)
                          : "-" + std::string(1, static_cast<char>(c));
  };

  CommandLine line;
  std::string refused;  // the first complaint: after it only --help and --version count
  optind = 0;           // 0, not 1: getopt forgets a parse that stopped inside a word like -hV
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, letters.c_str(), longs.data(), nullptr);
    if (c == -1) break;
    std::string complaint;
    if (c == 1) {  // a word that is no option, in its place
      if (table.dashIsOption && optarg == std::string("-"))
        complaint = Unknown(optarg, rows, table);
      else
        line.operands.emplace_back(optarg);
    } else if (c == ':') {  // the value was missing: the option was the last word
      const OptionSpec* s = optopt >= kLongBase ? &rows[optopt - kLongBase] : byLetter(optopt);
      complaint = nameOf(optopt) + " needs a value (" + s->value + ")";
    } else if (c == '?') {
      // getopt_long has passed the word of a long option (optind - 1); a letter it does not
      // know may sit inside a word like -qx, so it is named alone.
      if (optopt >= kLongBase) {
        const std::string word = argv[optind - 1];
        complaint = nameOf(optopt) + " takes no value, not " + Quoted(word);
      } else if (optopt == 0) {
        complaint = Unknown(argv[optind - 1], rows, table);
      } else {
        complaint = Unknown("-" + std::string(1, static_cast<char>(optopt)), rows, table);
      }
    } else {
      const OptionSpec& s = c >= kLongBase ? rows[c - kLongBase] : *byLetter(c);
      if (s.id == kHelpId || s.id == kVersionId) {
        line.outcome = s.id == kHelpId ? OptionOutcome::Help : OptionOutcome::Version;
        line.error.clear();
        return line;
      }
      if (refused.empty())
        complaint = take(GivenOption{s.id, nameOf(c), s.value && optarg ? optarg : ""});
    }
    if (refused.empty()) refused = complaint;
  }
  if (!refused.empty()) {
    line.outcome = OptionOutcome::Error;
    line.error = refused;
    return line;
  }
  for (int i = optind; i < argc; ++i) line.operands.emplace_back(argv[i]);
  return line;
}

std::optional<long> WholeNumber(std::string_view text, long low, long high) {
  long n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < low ||
      n > high)
    return std::nullopt;
  return n;
}

}  // namespace tw
