// Ways out of a program and the end-of-program chain.
//
// Every way out throws: ProgramExit for an exit code, RuntimeError for a fatal file error
// (numbered as the DOS run time numbers them). main() catches, reports a run-time error,
// runs the chain of end-of-program handlers (last registered first) and ends the process.
// A signal (SIGINT, SIGTERM, SIGHUP) is turned into SignalExit at the next wait point, so
// the same chain runs before the process ends by that signal.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tw {

struct ProgramExit {
  int code;
};

// DOS run-time error numbers used by the system.
enum RuntimeErrorNumber : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kAccessDenied = 5,
  kDiskReadError = 100,   // short read
  kDiskWriteError = 101,
  kFileNotOpen = 103,
};

struct RuntimeError {
  int number;
  std::string file;  // the file it happened on, for the sysop
  std::string why = {};  // a sentence more, when the file was refused rather than failed
};

struct SignalExit {
  int signal;
};

// The end-of-program handlers. Each handler runs once; a handler that throws does not stop
// the ones after it.
class ExitChain {
 public:
  void Push(std::function<void()> handler) { handlers_.push_back(std::move(handler)); }
  void Run();

 private:
  std::vector<std::function<void()>> handlers_;
};

// "Runtime error 100 at 0000:0000." as the DOS run time writes it.
std::string RuntimeErrorText(const RuntimeError& e);

// What the error means and on which file, for the sysop: "TARNWICK.DAT: disk read error
// (the file is shorter than one record)".
std::string RuntimeErrorExplanation(const RuntimeError& e);

}  // namespace tw
