#include "switch/core/caller_id.h"

namespace tw {

namespace {

constexpr std::string_view kBlanks = " \t\r\n";
// A number longer than this is noise, not a report (a log entry stays on one line).
constexpr std::size_t kNumberLimit = 40;

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

std::optional<std::string> CallerNumberOf(std::string_view line) {
  line = Trimmed(line);
  if (line.substr(0, 4) != "NMBR") return std::nullopt;
  const std::string_view rest = Trimmed(line.substr(4));
  if (rest.empty() || rest.front() != '=') return std::nullopt;
  const std::string_view number = Trimmed(rest.substr(1));
  if (number.empty() || number.size() > kNumberLimit) return std::nullopt;
  for (const char c : number)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
      return std::nullopt;
  return std::string(number);
}

}  // namespace tw
