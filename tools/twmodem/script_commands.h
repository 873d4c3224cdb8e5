// Where scripted calls come from: the script input (script_input.h) and the control socket,
// one command a line, each for the line it names ("@2"), the first by default. Each command
// is logged and handed to the host to run; a control connection gets one reply a line
// ("ok" or "error: ..."), and is closed at its end.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/twmodem/poll_set.h"
#include "tools/twmodem/script.h"
#include "tools/twmodem/script_input.h"
#include "tools/twmodem/sockets.h"

namespace tw::twmodem {

class ScriptCommands {
 public:
  // Runs one command; its reply, "ok" or "error: ...".
  using Runner = std::function<std::string(const ScriptCommand&, Time)>;
  explicit ScriptCommands(Runner run) : run_(std::move(run)) {}
  ScriptCommands(const ScriptCommands&) = delete;
  ScriptCommands& operator=(const ScriptCommands&) = delete;

  // Listens at path for control connections; false with the reason.
  bool ListenControl(const std::string& path, std::string* why);
  // path as ScriptInput::Open takes it.
  bool OpenScript(const std::string& path, std::string* why, std::string* note) {
    return script_.Open(path, why, note);
  }

  void AddTo(PollSet& set);
  // Forgets the control connections that have closed.
  void Sweep();

  void CloseConnections();
  // Closes the control socket and takes its path away.
  void CloseControl();

 private:
  struct Control {
    int fd = -1;
    std::string input;
    Outbox out{64 * 1024};
  };

  void Accept();
  void ReadControl(std::size_t index, Time now);
  void ReadScript(Time now);
  // Runs the whole lines of input (and at eof the rest); the replies, a line each.
  std::string RunLines(std::string& input, bool eof, Time now);

  Runner run_;
  std::string controlPath_;
  int controlListener_ = -1;
  bool ownControlPath_ = false;
  std::vector<Control> controls_;
  ScriptInput script_;
  std::string scriptText_;
};

}  // namespace tw::twmodem
