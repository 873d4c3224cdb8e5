#include "tools/twline/call_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/linux/real_clock.h"
#include "platform/linux/state_file_writer.h"
#include "platform/state_file.h"

namespace tw::twline {

namespace {

constexpr std::size_t kMostText = 16 * 1024;  // a record is a few hundred bytes

// The record in the current directory: only a regular file, read without waiting, bounded.
bool ReadRecord(StateFileRecord* record) {
  const Files files;
  const std::string path = files.PathOf(kStateFileName);
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  std::string text;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buffer[4096];
    ssize_t n;
    while (text.size() < kMostText && (n = read(fd, buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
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
  Write(record, portNumber_, linePath_, true);
}

}  // namespace tw::twline
