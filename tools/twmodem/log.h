// The modem's log: one line per event on standard error, stamped with the time of day.
#pragma once

namespace tw::twmodem {

void SetLogQuiet(bool quiet);
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tw::twmodem
