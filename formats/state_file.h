// TARNWICK.STA: where a running switch stands, for twstatus and the sysop's own scripts.
// The switch replaces it whole on every change of state (written under a temporary name,
// flushed and renamed over the old file), so a reader sees the old file or the new one,
// never a part-written one. The file is ASCII text, one key=value per line, each line ended
// by a line feed, the keys in this order:
//
//   state=waiting            waiting | answering | in-call | in-event | line-lost | not-running
//   since=1994-03-07 09:00:00  local time at which the state began
//   detail=ring 1 of 3       free text: the ring count, the connect rate, the event, the
//                            caller, why the line was lost (control characters become blanks)
//   speed=9600               in-call only: the rate the caller connected at
//   mailer=EMSI              in-call only, for a calling mailer: EMSI | YooHoo | TSYNC
//   handover=caller          what the switch handed over as it ended: caller | mailer |
//                            local (the operator's logon) | event; written with the two
//   event=3                  keys below just before the exit, and only then: the event's
//   exit=25                  number (for an event), and the exit code the switch ends with.
//                            The loop script runs a branch only when this record (of the
//                            switch it started, by pid) and the code agree, since codes
//                            of different branches can meet.
//   pid=4711                 the switch's process
//   pid_start=123456         its start time in clock ticks after boot (/proc/PID/stat), 0 unknown
//   supervisor=4700          in-call and in-event only: the process the switch handed the line
//   supervisor_start=123400  to (its parent, the loop script that now runs the BBS or the
//                            event and starts the switch again), with its start time
//   line=./COM1              the line the switch opened
//   lock=/var/lock/LCK..ttyS0  the UUCP lock it holds on that line, when it holds one
//
// Today's counters are not repeated here: TARNWICK.DAT holds them, written on every change.
// Keys without a value are left out. A reader ignores blank lines, lines that start with
// '#' and keys it does not know, so later versions may add keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "formats/date_time.h"

namespace tw {

inline constexpr const char* kStateFileName = "TARNWICK.STA";

enum class SwitchState { Waiting, Answering, InCall, InEvent, LineLost, NotRunning };

// What a switch that ends handed over: nothing, a caller for the BBS, a calling mailer, the
// operator's local logon, an event.
enum class Handover { None, Caller, Mailer, Local, Event };

std::string_view StateToken(SwitchState state);  // "in-call", as in the file and in JSON
std::string_view StateWords(SwitchState state);  // "in a call", for people
std::optional<SwitchState> StateFromToken(std::string_view token);
std::string_view HandoverToken(Handover handover);  // "caller"; empty for None
std::optional<Handover> HandoverFromToken(std::string_view token);

struct StateFileRecord {
  SwitchState state = SwitchState::NotRunning;
  std::string since;   // "YYYY-MM-DD HH:MM:SS", empty when unknown
  std::string detail;
  std::string speed;
  std::string mailer;
  Handover handover = Handover::None;
  long event = 0;     // the event handed over, 1..10
  long exitCode = 0;  // the code the switch ends with for the handover
  long pid = 0;
  long pidStart = 0;
  long supervisor = 0;
  long supervisorStart = 0;
  std::string line;
  std::string lock;
};

std::string FormatSince(const DateTime& when);
std::string EncodeStateFile(const StateFileRecord& record);
// False, with why, for text that names no known state (empty, garbage, cut short before
// the state line), no known handover, or holds a number that is no number.
bool ParseStateFile(std::string_view text, StateFileRecord* record, std::string* why);

}  // namespace tw
