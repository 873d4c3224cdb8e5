// The switch tells the service manager that runs it where it stands: ready once its line is
// open and the modem initialised, a line of status at every change, and a keep-alive from
// its main loop while it works, so a switch that stops working is restarted. On Linux that
// is systemd's notify socket when the program was started with one, else nothing at all;
// the simulated machine records each message for tests. Nothing here can fail as far as the
// switch can tell: a manager that does not listen must not stop calls from being answered.
#pragma once

#include <string>

namespace tw {

class ServiceNotifier {
 public:
  virtual ~ServiceNotifier() = default;
  // The keep-alive limit the manager holds the program to, in milliseconds; 0 when it holds
  // it to none (no watchdog, or no manager). The switch sends its keep-alive at a third of it.
  virtual long long WatchdogLimitMs() const = 0;
  // The program is ready for calls.
  virtual void Ready() = 0;
  // One line of status (CP437), as a person reads it.
  virtual void Status(const std::string& text) = 0;
  // The keep-alive: the program still works.
  virtual void Alive() = 0;
  // The program hands its line to another (the BBS, an event) and ends: the keep-alive is
  // off until the next switch is running. Returns once the manager has taken it in.
  virtual void HandingOver() = 0;
};

// A machine without a service manager.
class NoServiceNotifier : public ServiceNotifier {
 public:
  long long WatchdogLimitMs() const override { return 0; }
  void Ready() override {}
  void Status(const std::string&) override {}
  void Alive() override {}
  void HandingOver() override {}
};

}  // namespace tw
