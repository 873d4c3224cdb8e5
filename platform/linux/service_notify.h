// systemd's notify protocol, written by hand: each message is one datagram of "KEY=value"
// lines sent to the unix socket named by $NOTIFY_SOCKET (a path, or "@name" for the abstract
// namespace). The keep-alive is wanted when $WATCHDOG_USEC is set and $WATCHDOG_PID is unset
// or this process. Without $NOTIFY_SOCKET nothing is sent and nothing is opened, so a program
// run by hand behaves as it always did. Sending never blocks: a manager that does not read
// loses the message, and the program goes on.
//
// Handing over: the node's loop script, not the switch, is the service's main process, and
// a BBS or an event runs between two switches. The switch that leaves turns the keep-alive
// off (WATCHDOG_USEC=0) and waits, with BARRIER=1, until the manager has read it (a manager
// that reads a message from a process that is gone cannot tell whose it is); the next
// switch's first keep-alive turns it on again with the limit of its own environment.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <string>
#include <string_view>

#include "platform/service_notifier.h"

namespace tw::linux_platform {

class SystemdNotifier : public ServiceNotifier {
 public:
  // From this process's environment.
  SystemdNotifier();
  ~SystemdNotifier() override;
  SystemdNotifier(const SystemdNotifier&) = delete;
  SystemdNotifier& operator=(const SystemdNotifier&) = delete;

  // Whether a manager listens ($NOTIFY_SOCKET names a socket we can use).
  bool Listening() const { return fd_ >= 0; }

  [[gnu::hot]] long long WatchdogLimitMs() const override {
    return fd_ >= 0 ? watchdogUsec_ / 1000 : 0;
  }
  void Ready() override { Send("READY=1"); }
  void Status(const std::string& text) override;  // CP437, shown as UTF-8
  void Alive() override;
  void HandingOver() override;

  // One message; false when it could not be sent now.
  bool Send(std::string_view message);
  // BARRIER=1: true once the manager has read every message sent before it, false after
  // timeoutMs.
  bool Barrier(int timeoutMs);

 private:
  socklen_t Target(sockaddr_un& to) const;

  int fd_ = -1;
  std::string address_;  // sun_path bytes, a leading NUL for the abstract namespace
  long long watchdogUsec_ = 0;
  bool armed_ = false;  // this process's first keep-alive has set the limit again
};

// The watchdog limit the environment asks of this process, in microseconds; 0 for none.
long long WatchdogUsecFromEnvironment();

}  // namespace tw::linux_platform
