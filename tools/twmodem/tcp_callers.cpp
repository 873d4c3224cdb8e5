// The TCP callers before they are on a line: taken from the listener, screened, waiting,
// rung or told BUSY, each as the hunt (hunt.h) decides; the sockets are kept here. A caller
// not on a line is read only for his telnet answers; what else he sends is dropped.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/twmodem/log.h"
#include "tools/twmodem/modem_host.h"

namespace tw::twmodem {

namespace {

constexpr std::size_t kProspectRead = 4096;
// A flood of connections is taken in batches; out of descriptors, the listener rests a
// moment (it stays readable, so polling it would spin).
constexpr int kAcceptsPerRound = 64;
constexpr auto kAcceptRest = std::chrono::milliseconds(100);

}  // namespace

void ModemHost::AcceptCaller(Time now) {
  for (int i = 0; i < kAcceptsPerRound; ++i) {
    std::string peer, address;
    int fd = AcceptConnection(tcpListener_, &peer, &address);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        if (!outOfDescriptors_)
          Log("TCP callers: %s; new ones wait until some have gone", std::strerror(errno));
        outOfDescriptors_ = true;
        acceptRest_ = now + kAcceptRest;
      }
      return;
    }
    outOfDescriptors_ = false;
    if (PeerLeft(fd)) {  // came and went before a word: no call at all
      close(fd);
      continue;
    }
    const Hunt::CallerKey key = nextCaller_++;
    switch (hunt_.Arrive(key, address, IsLoopback(address), now)) {
      case Hunt::Admission::Screen:
        break;
      case Hunt::Admission::OverLimit:
        if (address != lastOverLimit_) {
          Log("TCP caller %s: busy, its address has started %u calls this minute",
              peer.c_str(), options_.callsPerMinute);
          lastOverLimit_ = address;
        }
        Busy(fd, peer, nullptr);
        continue;
      case Hunt::Admission::Full:
        Busy(fd, peer, "too many callers at once");
        continue;
    }
    Prospect p;
    p.key = key;
    p.fd = fd;
    p.peer = peer;
    p.framing = CallerFraming(!options_.rawTcp);
    p.out.Append(p.framing.Opening());
    if (!p.out.Flush(fd)) {
      hunt_.Gone(key);
      close(fd);
      continue;
    }
    prospects_.push_back(std::move(p));
  }
}

void ModemHost::Busy(int& fd, const std::string& peer, const char* why) {
  static constexpr char kBusy[] = "BUSY\r\n";
  send(fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL);
  CloseFd(fd);
  if (why) Log("TCP caller %s: busy, %s", peer.c_str(), why);
}

// A caller not on a line has nothing to say to anybody yet: his data is dropped, his
// answers to the telnet offers qualify him, and his end takes him out of the hunt.
void ModemHost::ReadProspect(std::size_t index) {
  Prospect& p = prospects_[index];
  char buf[kProspectRead];
  ssize_t n = recv(p.fd, buf, sizeof buf, 0);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    if (hunt_.Gone(p.key)) Log("TCP caller %s hung up while waiting", p.peer.c_str());
    CloseFd(p.fd);
    return;
  }
  std::string reply;
  p.framing.Receive(std::string_view(buf, static_cast<std::size_t>(n)), reply);
  if (!reply.empty() && !p.out.Append(reply)) {
    hunt_.Gone(p.key);  // he sends requests faster than he reads the answers
    CloseFd(p.fd);
    return;
  }
  if (p.framing.AnsweredOffer()) hunt_.Answered(p.key);
}

void ModemHost::Serve(Time now) {
  if (prospects_.empty()) return;
  std::vector<Hunt::LineNow> view;
  for (const auto& line : lines_) view.push_back(line->Now());
  for (const Hunt::Step& step : hunt_.Decide(view, now)) {
    auto p = std::find_if(prospects_.begin(), prospects_.end(),
                          [&step](const Prospect& x) { return x.key == step.caller; });
    if (p == prospects_.end()) continue;
    switch (step.kind) {
      case Hunt::Step::Kind::Ring: {
        Line& line = *lines_[step.line];
        if (Ring(line, *p, now)) {
          Apply(line);
        } else {
          Busy(p->fd, p->peer, "the modem is off hook");
        }
        break;
      }
      case Hunt::Step::Kind::Wait:
        Log("TCP caller %s waits for a line (%zu waiting)", p->peer.c_str(), step.waiting);
        break;
      case Hunt::Step::Kind::Busy:
        Busy(p->fd, p->peer, nullptr);
        Log("TCP caller %s: %s busy", p->peer.c_str(),
            lines_.size() > 1 ? "every line" : "line");
        break;
    }
  }
  std::erase_if(prospects_, [](const Prospect& x) { return x.fd < 0; });
}

}  // namespace tw::twmodem
