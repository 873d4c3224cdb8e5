#include "platform/exit.h"

#include <cstdio>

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

}  // namespace tw
