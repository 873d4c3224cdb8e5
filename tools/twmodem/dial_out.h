// The modem as a dialler: a pseudo-terminal whose far end is linked at a path, for a
// mailer or a terminal program to open as its modem port, and the same Hayes command set
// as the answering lines. ATD places the call over TCP (phonebook.h says where a number goes);
// the far end's answer brings CONNECT (dial_call.h), after which bytes pass both ways until
// either side hangs up: "+++" with its guard time and ATH, DTR dropped (the DTE setting the
// line to 0 baud), the DTE closing the pseudo-terminal, or the far end closing (NO CARRIER).
// Only this machine's addresses are dialled unless allowRemote says otherwise.
//
// One poll() loop: the pseudo-terminal's master, the call's socket, a signalfd for SIGINT and
// SIGTERM. While no program holds the pseudo-terminal open the master reads as hung up and
// cannot be waited on, so then the loop looks again four times a second; so it does during a
// call, for the DTE dropping DTR (0 baud), which the master is not told of. Otherwise the
// loop sleeps until a byte, the far end or the modem's next deadline.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>

#include "tools/twmodem/dial_call.h"
#include "tools/twmodem/hayes_names.h"
#include "tools/twmodem/phonebook.h"
#include "tools/twmodem/sockets.h"

namespace tw::twmodem {

struct DialOutOptions {
  std::string path;           // where the pseudo-terminal's far end is linked
  std::string phonebookPath;  // empty: addresses only
  bool allowRemote = false;   // dial addresses beyond this machine
  bool answerOnConnect = false;
  unsigned dteRate = 0;       // the locked DTE rate (0: left as the pseudo-terminal has it)
  std::string rate;           // CONNECT rate; empty: the DTE rate, else 2400
  bool rawTcp = false;
  unsigned carrierWait = 30;  // factory S7: how long a dialled far end has to answer
};

class DialOutHost {
 public:
  explicit DialOutHost(DialOutOptions options);
  ~DialOutHost();
  DialOutHost(const DialOutHost&) = delete;
  DialOutHost& operator=(const DialOutHost&) = delete;

  bool Start(std::string* why);
  void Run();

 private:
  void Poll();
  void ReadDte(Time now);
  void ReadFarEnd(Time now);
  void FinishConnect(Time now);
  void PlaceCall(const std::string& dialled, Time now);
  void EndCall(const char* why);
  void CheckDtr(Time now);
  void RaiseDtrOnOpen();
  void DiscardUnread();
  void Apply(Time now);
  void Shutdown();

  DialOutOptions options_;
  Phonebook phonebook_;
  HayesModem modem_;
  int signalFd_ = -1;
  int master_ = -1;
  std::string slaveName_;
  bool linked_ = false;
  bool dteOpen_ = false;
  bool lastDtr_ = false;
  speed_t lineSpeed_ = B9600;  // the line's rate at the start
  int farEnd_ = -1;
  bool connecting_ = false;
  std::optional<DialCall> call_;
  std::string farName_;
  std::string toDte_;  // dropped while no program holds the line
  Outbox toFarEnd_{256 * 1024};
  bool quit_ = false;
};

}  // namespace tw::twmodem
