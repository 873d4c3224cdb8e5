/*
 * Stamps a printf-style message with local time to the millisecond and writes it to standard
 * error, unless the quiet flag is set.
 */
#include "tools/twmodem/log.h"

#include <sys/time.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace tw::twmodem {

namespace {
bool gQuiet = false;
}

void SetLogQuiet(bool quiet) { gQuiet = quiet; }

void Log(const char* format, ...) {
  if (gQuiet) return;
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm local{};
  localtime_r(&tv.tv_sec, &local);
  char line[1024];
  int n = std::snprintf(line, sizeof line, "twmodem %02d:%02d:%02d.%03ld ", local.tm_hour,
                        local.tm_min, local.tm_sec, static_cast<long>(tv.tv_usec / 1000));
  va_list args;
  va_start(args, format);
  // The stamp takes 21 characters, so 1002 are left for the message; a longer one is cut.
  std::vsnprintf(line + n, sizeof line - static_cast<std::size_t>(n), format, args);
  va_end(args);
  std::fprintf(stderr, "%s\n", line);
}

}  // namespace tw::twmodem
