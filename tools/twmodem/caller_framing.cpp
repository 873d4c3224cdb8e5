#include "tools/twmodem/caller_framing.h"

namespace tw::twmodem {

namespace {

// What a telnet caller may switch on: ECHO is ours alone (a caller that offers to echo our
// output is refused), SUPPRESS-GO-AHEAD and BINARY either way.
constexpr telnet::OptionPolicy kCallerPolicy[] = {
    {telnet::kBinary, true, true},
    {telnet::kEcho, true, false},
    {telnet::kSuppressGoAhead, true, true},
};

}  // namespace

CallerFraming::CallerFraming(bool telnetFraming)
    : telnet_(telnetFraming), negotiator_(kCallerPolicy) {}

std::string CallerFraming::Opening() {
  std::string wire;
  if (!telnet_) return wire;
  negotiator_.Offer(telnet::kWill, telnet::kEcho, wire);
  negotiator_.Offer(telnet::kWill, telnet::kSuppressGoAhead, wire);
  negotiator_.Offer(telnet::kDo, telnet::kSuppressGoAhead, wire);
  opened_ = true;
  return wire;
}

bool CallerFraming::AnsweredOffer() const {
  return opened_ && !(negotiator_.Offered(telnet::kEcho, true) &&
                      negotiator_.Offered(telnet::kSuppressGoAhead, true) &&
                      negotiator_.Offered(telnet::kSuppressGoAhead, false));
}

std::string CallerFraming::Receive(std::string_view wire, std::string& reply,
                                   std::vector<std::size_t>* breaks) {
  if (!telnet_) return std::string(wire);
  reply_ = &reply;
  negotiator_.Feed(wire, *this, reply);
  reply_ = nullptr;
  if (breaks) breaks->insert(breaks->end(), breaks_.begin(), breaks_.end());
  breaks_.clear();
  std::string out;
  out.swap(data_);
  return out;
}

// Toward a caller that has not agreed to binary, a CR not followed by LF goes as CR NUL, as
// a network virtual terminal expects: its telnet drops the byte after a lone CR when that
// is a NUL, and would take a data NUL that follows a CR for that padding.
std::string CallerFraming::Send(std::string_view data) const {
  if (!telnet_) return std::string(data);
  if (WeSendBinary()) return telnet::Escape(data);
  std::string wire;
  wire.reserve(data.size() + data.size() / 16);
  for (std::size_t i = 0; i < data.size(); ++i) {
    telnet::AppendEscaped(wire, data.substr(i, 1));
    if (data[i] == '\r' && (i + 1 == data.size() || data[i + 1] != '\n')) wire += '\0';
  }
  return wire;
}

// A network virtual terminal's Enter is CR LF, and a lone CR is sent as CR NUL; both become
// the CR a modem's caller types. Binary from the caller is taken as it is.
void CallerFraming::OnData(std::string_view bytes) {
  if (CallerSendsBinary()) {
    afterCr_ = false;
    data_ += bytes;
    return;
  }
  for (char c : bytes) {
    const bool follower = c == '\0' || c == '\n';
    if (!(afterCr_ && follower)) data_ += c;
    afterCr_ = c == '\r';
  }
}

void CallerFraming::OnBreak() { breaks_.push_back(data_.size()); }

void CallerFraming::OnOption(std::uint8_t option, bool local, bool enabled) {
  if (option != telnet::kBinary || !enabled || !reply_) return;
  // Binary one way: ask for it the other way as well (nothing if it is on or asked for).
  negotiator_.Offer(local ? telnet::kDo : telnet::kWill, telnet::kBinary, *reply_);
}

}  // namespace tw::twmodem
