// One switch directory as twstatus shows it: where its switch stands (TARNWICK.STA, checked
// against the processes it names), today's counters (TARNWICK.DAT) and the last entry of
// its daily log.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "formats/state_file.h"
#include "platform/clock.h"

namespace tw::status {

struct NodeStatus {
  std::string directory;
  SwitchState state = SwitchState::NotRunning;
  std::string since;
  std::string detail;
  std::string speed;   // in a call: the caller's rate
  std::string mailer;  // in a call with a mailer: EMSI, YooHoo or TSYNC
  Handover handover = Handover::None;  // what the switch handed over as it ended
  long pid = 0;
  long holder = 0;  // in a call: the live process that holds the line (twline), 0 none
  int dataCalls = 0;
  int voiceCalls = 0;
  int localLogons = 0;
  std::string lastLogEntry;  // UTF-8
  std::string problem;       // why the directory could not be read, empty when it could
};

// Whether a process is still the one the file names (PID and start time).
using ProcessCheck = std::function<bool(long pid, long startTicks)>;

NodeStatus ReadNodeStatus(const std::string& directory, const DateTime& today,
                          const ProcessCheck& alive);

// Whether a directory holds any of a node's files (TARNWICK.CFG, .STA or .DAT).
bool IsNodeDirectory(const std::string& directory);

// The directories right under `parent` that are nodes, as "parent/name" ("name" for "."),
// in the order a person counts them: node2 before node10.
std::vector<std::string> NodeDirectoriesUnder(const std::string& parent);

}  // namespace tw::status
