// TARNWICK.DAT, TARNWICK.NFO and the daily log MMDDYY.TWK. Every file error ends the program
// through the run-time error path; only FileExists never fails.
#pragma once

#include <string>
#include <string_view>

#include "switch/switch_state.h"

namespace tw {

bool FileExists(Switch& s, std::string_view name);
void ReadStats(Switch& s);        // the file's record replaces the one in memory
void WriteStats(Switch& s);       // replaces the file as a whole
void SaveMuteState(Switch& s);    // TARNWICK.NFO := MuteMode
void RestoreMuteState(Switch& s); // reads, deletes, sets MuteMode
void LogLine(Switch& s, std::string_view entry);  // CP437 entry, "\r" first/last for blank lines
std::string TimeStamp(Switch& s);                 // "HH:MM" of the time now
// A trouble the switch goes on through (a status file it cannot keep, a port without a
// UUCP lock): an entry in the log and, headless, a line on standard error.
void LogAndTell(Switch& s, const std::string& trouble);

}  // namespace tw
