#include "platform/exit.h"

#include <cstdio>
#include <string>

namespace tw {

void ExitChain::Run() {
  while (!handlers_.empty()) {
    auto handler = std::move(handlers_.back());
    handlers_.pop_back();
    try {
      handler();
    } catch (...) {
      // An end-of-program handler must not keep the others from running.
    }
  }
}

std::string RuntimeErrorText(const RuntimeError& e) {
  // There is no code segment to name; the address identifies the failing file operation's
  // error number so two reports of the same fault read the same.
  char buf[64];
  std::snprintf(buf, sizeof buf, "Runtime error %d at 0000:%04X.", e.number, e.number & 0xFFFF);
  return buf;
}

std::string RuntimeErrorExplanation(const RuntimeError& e) {
  struct Meaning {
    int number;
    const char* text;
  };
  static const Meaning kMeanings[] = {
      {kFileNotFound, "file not found"},
      {kPathNotFound, "path not found"},
      {kAccessDenied, "access denied"},
      {kDiskReadError, "disk read error (the file is shorter than one record)"},
      {kDiskWriteError, "disk write error (is the disk full?)"},
      {kFileNotOpen, "file not open"},
  };
  std::string text = "error " + std::to_string(e.number);
  for (const auto& m : kMeanings)
    if (m.number == e.number) text = m.text;
  return e.file.empty() ? text : e.file + ": " + text;
}

}  // namespace tw
