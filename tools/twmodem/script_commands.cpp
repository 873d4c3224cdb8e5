/*
 * Feeds command lines from the script input and the control connections to the runner, and returns
 * the replies to the connections. Each round AddTo registers the descriptors; their handlers
 * collect input per source, and RunLines cuts it into lines. Handlers find a connection by its
 * index, so a closed one keeps its place until Sweep, which must not run while handlers are still
 * due.
 */
#include "tools/twmodem/script_commands.h"

#include <unistd.h>

#include <algorithm>

#include "tools/twmodem/log.h"
#include "tools/twmodem/read_some.h"

namespace tw::twmodem {

namespace {

constexpr std::size_t kReadSize = 16 * 1024;

}  // namespace

bool ScriptCommands::ListenControl(const std::string& path, std::string* why) {
  Listener control = ListenUnix(path, why);
  if (control.fd < 0) return false;
  controlPath_ = path;
  controlListener_ = control.fd;
  // Set only after listening succeeded, so CloseControl leaves a path it failed to take alone.
  ownControlPath_ = true;
  if (control.removedStale) Log("removed stale socket %s", path.c_str());
  return true;
}

void ScriptCommands::AddTo(PollSet& set) {
  set.Add(controlListener_, true, false, [this](const PollSet::Ready&) { Accept(); });
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    // Writability is asked for only while replies are queued; an idle socket is nearly always
    // writable and would keep waking the poll.
    set.Add(controls_[i].fd, true, !controls_[i].out.Empty(),
            [this, i](const PollSet::Ready& ready) {
              if (ready.readable) ReadControl(i, ready.now);
              Control& c = controls_[i];
              // ReadControl may just have closed this connection, hence the second look at fd.
              if (c.fd >= 0 && ready.writable && !c.out.Flush(c.fd)) CloseFd(c.fd);
            });
  }
  set.Add(script_.Fd(set.Before()), true, false,
          [this](const PollSet::Ready& ready) { ReadScript(ready.now); });
  // A paused terminal has no descriptor to poll, so this deadline is what brings the loop back to
  // it.
  set.Until(script_.NextDeadline());
}

void ScriptCommands::Sweep() {
  std::erase_if(controls_, [](const Control& c) { return c.fd < 0; });
}

void ScriptCommands::Accept() {
  int fd = AcceptConnection(controlListener_);
  if (fd < 0) return;
  controls_.push_back({fd, {}, Outbox(64 * 1024)});
}

void ScriptCommands::ReadControl(std::size_t index, Time now) {
  char buf[kReadSize];
  const ReadResult got = ReadSome(controls_[index].fd, buf);
  if (got.kind == ReadResult::Kind::Nothing) return;
  // A broken connection counts as an end too: its last line runs even without a newline.
  const bool end = got.kind != ReadResult::Kind::Data;
  controls_[index].input += got.data;
  std::string replies = RunLines(controls_[index].input, end, now);
  Control& c = controls_[index];
  c.out.Append(replies);
  if (!c.out.Flush(c.fd) || end) CloseFd(c.fd);
}

void ScriptCommands::ReadScript(Time now) {
  const ScriptInput::Result read = script_.Read(scriptText_, now);
  if (read == ScriptInput::Result::Nothing) return;
  const bool end = read == ScriptInput::Result::End;
  // The replies have nowhere to go here; RunLines has logged those other than "ok".
  RunLines(scriptText_, end, now);
  if (end) Log("%s closed; the modem keeps serving", script_.Name().c_str());
}

std::string ScriptCommands::RunLines(std::string& input, bool eof, Time now) {
  std::string replies;
  for (;;) {
    std::size_t end = input.find('\n');
    // An unfinished line waits for more input: "ring\nsend a" runs ring and keeps "send a", unless
    // eof is set.
    if (end == std::string::npos && !(eof && !input.empty())) break;
    std::string line = input.substr(0, end);
    // npos + 1 would wrap to 0 and erase nothing, so the last line would run forever.
    input.erase(0, end == std::string::npos ? input.size() : end + 1);
    ScriptParse parsed = ParseScriptLine(line);
    std::string reply;
    if (parsed.command) {
      Log("script: %s", Printable(line).c_str());
      reply = run_(*parsed.command, now);
    } else if (!parsed.error.empty()) {
      reply = "error: " + parsed.error;
    } else {
      continue;
    }
    if (reply != "ok") Log("script: %s", reply.c_str());
    replies += reply + "\n";
  }
  return replies;
}

void ScriptCommands::CloseConnections() {
  for (Control& c : controls_) CloseFd(c.fd);
  // Empties the list at once, so it must not be called while handlers from AddTo still hold
  // indexes.
  controls_.clear();
}

void ScriptCommands::CloseControl() {
  CloseFd(controlListener_);
  if (ownControlPath_) unlink(controlPath_.c_str());
  // A second call then leaves the path alone, whoever has it by now.
  ownControlPath_ = false;
}

}  // namespace tw::twmodem
