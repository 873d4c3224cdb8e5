// TARNWICK.STA on the real machine: the switch's report completed with this process's
// identity, its parent's when the line is handed over, the line COMn stands for and the
// UUCP lock held on it, then replaced atomically in the switch's directory. The line and
// the lock are the line opener's, who holds them while the line is lost too; without an
// opener that holds one, the line is resolved from COMn. A write that fails (a full disk, a
// read-only directory, a name the safe-open rules refuse) is dropped, the next change tries
// again, and the trouble is handed back to be told once.
#pragma once

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/state_publisher.h"

namespace tw::linux_platform {

class LinuxLineOpener;

class StateFileWriter : public StatePublisher {
 public:
  explicit StateFileWriter(const Files& files);
  StateFileWriter(const Files& files, const LinuxLineOpener& opener);
  StateFileWriter(const Files& files, std::vector<std::string> lockDirectories);

  std::string Publish(const StateFileRecord& record, int portNumber) override;

  // The record as it was last written, complete (for tests).
  const StateFileRecord& Last() const { return last_; }

 private:
  const Files& files_;
  const LinuxLineOpener* opener_ = nullptr;
  std::vector<std::string> lockDirectories_;
  StateFileRecord last_;
  bool troubleTold_ = false;
};

}  // namespace tw::linux_platform
