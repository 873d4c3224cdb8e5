#include "platform/linux/process_identity.h"

#include <signal.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <fstream>
#include <sstream>
#include <string>

namespace tw::linux_platform {

long ProcessStartTicks(long pid) {
  if (pid <= 0) return 0;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold blanks and parentheses of its own: the fields
  // that follow start after the last ')'. The start time is the 20th field after it.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  int read = 0;
  while (read < 20 && (fields >> field)) ++read;
  if (read < 20) return 0;
  long ticks = 0;
  const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), ticks);
  if (ec != std::errc() || ptr != field.data() + field.size()) return 0;
  return ticks;
}

bool ProcessAlive(long pid) {
  if (pid <= 0 || pid > INT_MAX) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool SameProcessAlive(long pid, long startTicks) {
  if (!ProcessAlive(pid)) return false;
  if (startTicks == 0) return true;
  const long now = ProcessStartTicks(pid);
  return now == 0 || now == startTicks;  // unreadable: the PID alone must do
}

}  // namespace tw::linux_platform
