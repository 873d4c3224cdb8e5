/*
 * Publish works on a copy of the caller's report: it adds process identities, then the line and
 * its lock, encodes the result and replaces the file. A lock is recorded only when its file names
 * this process as owner. The files object and the opener are not owned and must outlive the
 * writer.
 */
#include "platform/linux/state_file_writer.h"

#include <unistd.h>

#include "platform/exit.h"
#include "platform/linux/line_target.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/process_identity.h"
#include "platform/linux/uucp_lock.h"

namespace tw::linux_platform {

StateFileWriter::StateFileWriter(const Files& files)
    : StateFileWriter(files, DefaultLockDirectories()) {}

StateFileWriter::StateFileWriter(const Files& files, const LinuxLineOpener& opener)
    : StateFileWriter(files, DefaultLockDirectories()) {
  opener_ = &opener;
}

StateFileWriter::StateFileWriter(const Files& files, std::vector<std::string> lockDirectories)
    : files_(files), lockDirectories_(std::move(lockDirectories)) {}

std::string StateFileWriter::Publish(const StateFileRecord& report, int portNumber) {
  StateFileRecord r = report;
  r.pid = ::getpid();
  // Pids are reused, so the start time tells this process from a later one with the same number.
  r.pidStart = ProcessStartTicks(r.pid);
  if (r.state == SwitchState::InCall || r.state == SwitchState::InEvent) {
    r.supervisor = ::getppid();
    r.supervisorStart = ProcessStartTicks(r.supervisor);
  }
  LineTarget target;
  if (const LineTarget* held = opener_ ? opener_->HeldTarget() : nullptr) {
    r.line = held->path;
    const std::string lock = opener_->HeldLock();
    if (!lock.empty() && UucpLockOwner(lock) == r.pid) r.lock = lock;
  } else if (ResolveLine(portNumber, &target, nullptr)) {
    r.line = target.path;
    // Only a tty whose device node exists is looked up; if several directories hold our lock, the
    // last one wins.
    if (target.kind == LineTarget::Kind::Tty && ::access(target.path.c_str(), F_OK) == 0) {
      const std::string name = LockFileName(target.path);
      for (const std::string& dir : lockDirectories_)
        if (UucpLockOwner(dir + "/" + name) == r.pid) r.lock = dir + "/" + name;
    }
  }
  // Kept before the write, so Last() has this record even when the replacement fails.
  last_ = r;
  const std::string text = EncodeStateFile(r);
  try {
    files_.ReplaceAtomically(kStateFileName, std::vector<std::uint8_t>(text.begin(), text.end()));
  } catch (const RuntimeError& e) {
    // Dropped: the status file is a view for others, never a reason to stop the switch.
    if (troubleTold_) return {};
    troubleTold_ = true;
    // The explanation is cut past the file name and two more characters, since the message already
    // opens with the name.
    return std::string(kStateFileName) + " not written: " +
           (e.why.empty() ? RuntimeErrorExplanation(e).substr(e.file.size() + 2) : e.why);
  }
  return {};
}

}  // namespace tw::linux_platform
