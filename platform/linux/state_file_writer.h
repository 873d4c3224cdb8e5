// TARNWICK.STA on the real machine: the switch's report completed with this process's
// identity, its parent's when the line is handed over, the line COMn stands for and the
// UUCP lock held on it, then replaced atomically in the switch's directory. A write that
// fails (a full disk, a read-only directory) is dropped: the next change tries again.
#pragma once

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/state_publisher.h"

namespace tw::linux_platform {

class StateFileWriter : public StatePublisher {
 public:
  explicit StateFileWriter(const Files& files);
  StateFileWriter(const Files& files, std::vector<std::string> lockDirectories);

  void Publish(const StateFileRecord& record, int portNumber) override;

  // The record as it was last written, complete (for tests).
  const StateFileRecord& Last() const { return last_; }

 private:
  const Files& files_;
  std::vector<std::string> lockDirectories_;
  StateFileRecord last_;
};

}  // namespace tw::linux_platform
