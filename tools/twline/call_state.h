// TARNWICK.STA while twline holds a call the switch handed over. The switch's last record
// says "in a call" with the loop script as its supervisor; twline takes that record over
// with itself as the process that holds the line (its PID and start time), so the node shows
// the call for as long as twline has it, even when the loop is gone. When the call ends the
// record says so (not running, until the switch starts again and writes its own).
//
// Only a record that is there is kept: twline run by hand in a directory without one
// writes none. The writing is the switch's own (StateFileWriter), so both agree on the keys.
#pragma once

#include <string>

namespace tw::twline {

class CallStateFile {
 public:
  // portNumber 1..4 when the line was named as COMn, else 0 and linePath what was opened.
  CallStateFile(int portNumber, std::string linePath);

  void Begin();
  // Only while the record is still twline's own: a switch started meanwhile keeps its own.
  void End(const std::string& detail);

 private:
  int portNumber_;
  std::string linePath_;
  bool active_ = false;
};

}  // namespace tw::twline
