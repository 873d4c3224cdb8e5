// Caller ID as modems report it once told to (AT+VCID=1, AT#CID=1): between the first and
// the second RING, lines "DATE = MMDD", "TIME = HHMM" and "NMBR = number" (some modems
// write no blanks around '='). Only the number is kept: the switch has the date and time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw {

// The number a "NMBR" line reports; nothing for any other line or an empty number.
std::optional<std::string> CallerNumberOf(std::string_view line);

}  // namespace tw
