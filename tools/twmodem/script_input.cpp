#include "tools/twmodem/script_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "tools/twmodem/read_some.h"

namespace tw::twmodem {

namespace {

constexpr auto kTerminalRetry = std::chrono::milliseconds(250);
constexpr std::size_t kReadSize = 4096;

}  // namespace

ScriptInput::~ScriptInput() {
  if (ownFd_ && fd_ >= 0) close(fd_);
}

bool ScriptInput::Open(const std::string& path, std::string* why, std::string* note) {
  if (!path.empty() && path != "-") {
    // Non-blocking, so a FIFO with no writer yet does not hold up the start.
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      *why = path + ": " + std::strerror(errno);
      return false;
    }
    ownFd_ = true;
    name_ = "script " + path;
    *note = "script commands from " + path;
    return true;
  }
  name_ = "standard input";
  if (!isatty(STDIN_FILENO)) {
    fd_ = STDIN_FILENO;
    *note = "script commands from standard input";
    return true;
  }
  if (path.empty()) {
    *note = "standard input is a terminal: not read (give - to read script commands there)";
    return true;
  }
  // A file of our own on the terminal, so O_NONBLOCK does not reach the shell's.
  const char* tty = ttyname(STDIN_FILENO);
  fd_ = tty ? open(tty, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
  if (fd_ < 0) {
    *why = std::string("standard input: cannot open the terminal again: ") +
           std::strerror(errno);
    return false;
  }
  ownFd_ = true;
  terminal_ = true;
  std::signal(SIGTTIN, SIG_IGN);  // a background read fails with EIO instead of stopping us
  *note = "script commands from the terminal";
  return true;
}

int ScriptInput::Fd(Time now) const {
  if (pausedUntil_ && now < *pausedUntil_) return -1;
  return fd_;
}

std::optional<Time> ScriptInput::NextDeadline() const {
  if (fd_ < 0) return std::nullopt;
  return pausedUntil_;
}

ScriptInput::Result ScriptInput::Read(std::string& into, Time now) {
  if (fd_ < 0) return Result::Nothing;
  pausedUntil_.reset();
  char buf[kReadSize];
  const ReadResult got = ReadSome(fd_, buf);
  if (got.kind == ReadResult::Kind::Data) {
    into += got.data;
    return Result::Data;
  }
  if (got.kind == ReadResult::Kind::Nothing) return Result::Nothing;
  if (got.kind == ReadResult::Kind::Broken && got.error == EIO && terminal_) {
    // Not the terminal's foreground job: its input is the shell's. Look again later.
    pausedUntil_ = now + kTerminalRetry;
    return Result::Nothing;
  }
  if (ownFd_) close(fd_);
  fd_ = -1;
  ownFd_ = false;
  return Result::End;
}

}  // namespace tw::twmodem
