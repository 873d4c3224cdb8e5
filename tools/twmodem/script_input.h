// Where script commands come from besides the control socket: the file named on the command
// line, standard input when asked for it ("-"), or standard input by default when it is not
// a terminal (a pipe, a file, /dev/null). A terminal is read only when asked for: the shell
// that started the modem with `&` owns it, and a background job that reads it is stopped
// (SIGTTIN). When a terminal is asked for, it is read through an open file of its own that
// never blocks, with SIGTTIN ignored: while the modem is not the terminal's foreground job a
// read fails at once and the terminal is looked at again a moment later, so the poll loop
// never stops and SIGTERM and SIGINT are heard in every state.
#pragma once

#include <optional>
#include <string>

#include "tools/twmodem/hayes_names.h"

namespace tw::twmodem {

class ScriptInput {
 public:
  ScriptInput() = default;
  ~ScriptInput();
  ScriptInput(const ScriptInput&) = delete;
  ScriptInput& operator=(const ScriptInput&) = delete;

  // path: a file, "-" for standard input, empty for the default. False with the reason
  // when the named file cannot be opened; the note says what will be read, for the log.
  bool Open(const std::string& path, std::string* why, std::string* note);

  // What to poll now; -1 while there is nothing to read or a background terminal waits.
  int Fd(Time now) const;
  // When a terminal the modem does not own now is looked at again.
  std::optional<Time> NextDeadline() const;

  enum class Result { Data, Nothing, End };
  // Appends what there is to into; End once the source is done (it is closed then).
  Result Read(std::string& into, Time now);
  const std::string& Name() const { return name_; }

 private:
  int fd_ = -1;
  bool ownFd_ = false;
  bool terminal_ = false;
  std::optional<Time> pausedUntil_;
  std::string name_;
};

}  // namespace tw::twmodem
