#include "tools/twmodem/caller_framing.h"

namespace tw::twmodem {

std::string CallerFraming::Receive(std::string_view wire, std::string& reply) {
  if (!telnet_) return std::string(wire);
  decoder_.Feed(wire, *this, reply);
  std::string out;
  out.swap(data_);
  return out;
}

std::string CallerFraming::Send(std::string_view data) const {
  return telnet_ ? telnet::Escape(data) : std::string(data);
}

}  // namespace tw::twmodem
