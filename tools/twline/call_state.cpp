#include "tools/twline/call_state.h"

#include <unistd.h>

#include "formats/state_file.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/linux/real_clock.h"
#include "platform/linux/state_file_writer.h"
#include "platform/safe_file.h"

namespace tw::twline {

namespace {

constexpr std::size_t kMostText = 16 * 1024;  // a record is a few hundred bytes

// The record in the current directory, found and opened as the switch finds and opens it:
// only a regular file, read without waiting, bounded.
bool ReadRecord(StateFileRecord* record) {
  std::string text;
  if (!safe_file::ReadHead(Files().PlaceOf(kStateFileName), kMostText, &text).Ok()) return false;
  return !text.empty() && ParseStateFile(text, record, nullptr);
}

// since: the call's start is the switch's (kept); the end is now.
void Write(StateFileRecord record, int portNumber, const std::string& linePath, bool now) {
  linux_platform::RealClock clock;
  if (now || record.since.empty()) record.since = FormatSince(clock.Now());
  record.line = linePath;
  record.lock.clear();  // the writer names the lock when it is this process's
  const Files files;
  linux_platform::StateFileWriter(files).Publish(record, portNumber);
}

}  // namespace

CallStateFile::CallStateFile(int portNumber, std::string linePath)
    : portNumber_(portNumber), linePath_(std::move(linePath)) {}

void CallStateFile::Begin() {
  StateFileRecord record;
  if (!ReadRecord(&record)) return;
  active_ = true;
  record.state = SwitchState::InCall;
  Write(record, portNumber_, linePath_, false);
}

void CallStateFile::End(const std::string& detail) {
  StateFileRecord record;
  if (!active_ || !ReadRecord(&record) || record.pid != ::getpid()) return;
  record.state = SwitchState::NotRunning;
  record.detail = detail;
  record.supervisor = record.supervisorStart = 0;
  record.handover = Handover::None;  // the handover was the switch's, and it is over
  record.event = record.exitCode = 0;
  Write(record, portNumber_, linePath_, true);
}

}  // namespace tw::twline
