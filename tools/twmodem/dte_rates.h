// The rates a dial-out modem's pseudo-terminal can be locked at: the termios speeds a mailer
// or terminal program asks for. The command line refuses any other before a line is made.
#pragma once

#include <termios.h>

#include <optional>

namespace tw::twmodem {

struct DteRate {
  unsigned rate;
  speed_t speed;
};

inline constexpr DteRate kDteRates[] = {
    {300, B300},     {1200, B1200},   {2400, B2400},     {4800, B4800},
    {9600, B9600},   {19200, B19200}, {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400},
};

inline std::optional<speed_t> DteSpeedOf(unsigned rate) {
  for (const DteRate& r : kDteRates)
    if (r.rate == rate) return r.speed;
  return std::nullopt;
}

}  // namespace tw::twmodem
