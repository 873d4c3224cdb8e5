/*
 * Turns the wire bytes of an outgoing call into data for the modem and back, and decides when the
 * far end has answered. Receive strips the framing through the negotiator, which hands decoded
 * data to OnData, then keeps it in held_ until it can no longer be a BUSY notice. Connected
 * belongs before the first Receive, since it may settle the answer by itself.
 */
#include "tools/twmodem/dial_call.h"

#include <algorithm>

namespace tw::twmodem {

namespace {

// A telnet client's side: 8-bit both ways, no go-ahead, and the far end's echo accepted.
constexpr telnet::OptionPolicy kClientPolicy[] = {
    {telnet::kBinary, true, true},
    {telnet::kEcho, false, true},
    {telnet::kSuppressGoAhead, true, true},
};

constexpr std::string_view kBusy = "BUSY";

// True while held is a prefix of BUSY or the whole word with line ends around it, so an empty
// string or a bare CR LF counts too. "\r\nBU" and "BUSY\r\n" pass; "BUSY now" fails at the space.
bool MayStillBeBusy(std::string_view held) {
  std::size_t i = 0;
  while (i < held.size() && (held[i] == '\r' || held[i] == '\n')) ++i;  // a leading line end
  const std::string_view word = held.substr(i);
  const std::size_t n = std::min(word.size(), kBusy.size());
  if (word.substr(0, n) != kBusy.substr(0, n)) return false;
  for (std::size_t k = kBusy.size(); k < word.size(); ++k)
    if (word[k] != '\r' && word[k] != '\n') return false;
  return true;
}

}  // namespace

DialCall::DialCall(bool telnetFraming, bool answerOnConnect)
    : telnet_(telnetFraming), answerOnConnect_(answerOnConnect), negotiator_(kClientPolicy) {}

std::string DialCall::Connected() {
  if (answerOnConnect_) answered_ = true;
  std::string wire;
  if (!telnet_) return wire;
  negotiator_.Offer(telnet::kWill, telnet::kBinary, wire);
  negotiator_.Offer(telnet::kDo, telnet::kBinary, wire);
  negotiator_.Offer(telnet::kDo, telnet::kSuppressGoAhead, wire);
  return wire;
}

void DialCall::OnData(std::string_view bytes) {
  const bool binary = negotiator_.RemoteEnabled(telnet::kBinary);
  for (const char c : bytes) {
    // afterCr_ outlives the call, so a CR ending one read still claims the NUL that opens the
    // next.
    if (c == '\0' && afterCr_ && !binary) {
      afterCr_ = false;
      continue;
    }
    afterCr_ = c == '\r';
    data_ += c;
  }
}

std::string DialCall::Receive(std::string_view wire, std::string& reply) {
  data_.clear();
  if (telnet_) negotiator_.Feed(wire, *this, reply);
  else data_.assign(wire);
  if (answered_) return std::move(data_);
  held_ += data_;
  if (held_.empty() || MayStillBeBusy(held_)) return {};
  answered_ = true;
  return std::move(held_);
}

bool DialCall::SaidBusy() const {
  // The find rules out an unfinished word: a close after "\r\nBU" is not BUSY.
  return !answered_ && MayStillBeBusy(held_) && held_.find(kBusy) != std::string::npos;
}

std::string DialCall::Send(std::string_view data) const {
  if (!telnet_) return std::string(data);
  std::string wire;
  const bool binary = negotiator_.LocalEnabled(telnet::kBinary);
  for (std::size_t i = 0; i < data.size(); ++i) {
    telnet::AppendEscaped(wire, data.substr(i, 1));
    // A lone CR goes as CR NUL until the far end takes binary (RFC 854).
    if (data[i] == '\r' && !binary && (i + 1 == data.size() || data[i + 1] != '\n')) wire += '\0';
  }
  return wire;
}

}  // namespace tw::twmodem
