#include "tools/twmodem/tcp_callers.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "tools/twmodem/log.h"
#include "tools/twmodem/read_some.h"

namespace tw::twmodem {

namespace {

constexpr std::size_t kProspectRead = 4096;
// A flood of connections is taken in batches; out of descriptors, the listener rests a
// moment (it stays readable, so polling it would spin).
constexpr int kAcceptsPerRound = 64;
constexpr auto kAcceptRest = std::chrono::milliseconds(100);
// The kernel's own buffer toward a caller, kept modem-sized: with the megabytes it would
// grow to, a flood of output would reach a slow caller long after he asked it to stop.
constexpr int kCallerSocketBuffer = 64 * 1024;

}  // namespace

bool TcpCallers::Listen(const std::string& address, std::uint16_t& port, std::string* why) {
  listener_ = ListenTcp(address, port, why);
  if (listener_ < 0) return false;
  port = LocalPort(listener_);
  return true;
}

void TcpCallers::AddTo(PollSet& set) {
  if (acceptRest_ && set.Before() >= *acceptRest_) acceptRest_.reset();
  if (!acceptRest_) {
    set.Add(listener_, true, false, [this](const PollSet::Ready& ready) { Accept(ready.now); });
  }
  for (std::size_t i = 0; i < prospects_.size(); ++i) {
    set.Add(prospects_[i].fd, true, !prospects_[i].out.Empty(),
            [this, i](const PollSet::Ready& ready) {
              Prospect& p = prospects_[i];
              if (ready.readable) Read(i);
              if (p.fd >= 0 && ready.writable && !p.out.Flush(p.fd)) {
                hunt_.Gone(p.key);
                CloseFd(p.fd);
              }
            });
  }
  set.Until(hunt_.NextDeadline());
  set.Until(acceptRest_);
}

void TcpCallers::Accept(Time now) {
  for (int i = 0; i < kAcceptsPerRound; ++i) {
    std::string peer, address;
    int fd = AcceptConnection(listener_, &peer, &address);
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
              peer.c_str(), rules_.callsPerMinute);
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
    p.framing = CallerFraming(!rules_.rawTcp);
    p.out.Append(p.framing.Opening());
    if (!p.out.Flush(fd)) {
      hunt_.Gone(key);
      close(fd);
      continue;
    }
    prospects_.push_back(std::move(p));
  }
}

void TcpCallers::Busy(int& fd, const std::string& peer, const char* why) {
  static constexpr char kBusy[] = "BUSY\r\n";
  send(fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL);
  CloseFd(fd);
  if (why) Log("TCP caller %s: busy, %s", peer.c_str(), why);
}

// A caller not on a line has nothing to say to anybody yet: his data is dropped, his
// answers to the telnet offers qualify him, and his end takes him out of the hunt.
void TcpCallers::Read(std::size_t index) {
  Prospect& p = prospects_[index];
  char buf[kProspectRead];
  const ReadResult got = ReadSome(p.fd, buf);
  if (got.kind == ReadResult::Kind::Nothing) return;
  if (got.kind != ReadResult::Kind::Data) {
    if (hunt_.Gone(p.key)) Log("%s hung up while waiting", Who(p).c_str());
    CloseFd(p.fd);
    return;
  }
  std::string reply;
  p.framing.Receive(got.data, reply);
  if (!reply.empty() && !p.out.Append(reply)) {
    hunt_.Gone(p.key);  // he sends requests faster than he reads the answers
    CloseFd(p.fd);
    return;
  }
  if (p.framing.AnsweredOffer()) hunt_.Answered(p.key);
}

// The caller becomes the call on the line; false when the modem cannot take it.
bool TcpCallers::Ring(ServedLine& line, Prospect& prospect, Time now) {
  // Caller ID as the exchange gives it: the date and time of the call and, for a TCP
  // caller, its address.
  CallerId id;
  id.number = prospect.peer;
  const std::time_t wall = std::time(nullptr);
  std::tm t{};
  localtime_r(&wall, &t);
  char date[8], time[8];
  std::snprintf(date, sizeof date, "%02d%02d", (t.tm_mon + 1) % 100, t.tm_mday % 100);
  std::snprintf(time, sizeof time, "%02d%02d", t.tm_hour % 100, t.tm_min % 100);
  id.date = date;
  id.time = time;
  id.name = prospect.user;
  if (!line.modem.Offer({CallType::Data, rules_.rate, {}}, now, id)) return false;
  setsockopt(prospect.fd, SOL_SOCKET, SO_SNDBUF, &kCallerSocketBuffer,
             sizeof kCallerSocketBuffer);
  line.caller.emplace();
  line.caller->fd = prospect.fd;
  prospect.fd = -1;
  line.caller->peer = prospect.peer;
  line.caller->name = Who(prospect);
  line.caller->user = prospect.user;
  line.caller->framing = prospect.framing;
  line.caller->out.Append(prospect.out.Pending());
  line.Log("%s rings", line.caller->name.c_str());
  return true;
}

void TcpCallers::Serve(Time now) {
  for (auto& line : lines_) {
    std::optional<LineCaller> back = line->TakeBackRinging(now);
    if (!back) continue;
    Prospect p;
    p.key = nextCaller_++;
    p.fd = back->fd;
    p.peer = back->peer;
    p.name = back->name;
    p.user = back->user;
    p.framing = back->framing;
    if (!p.out.Append(back->out.Pending())) {
      Busy(p.fd, p.peer, "the line he rang went away");
      continue;
    }
    hunt_.GivenBack(p.key, now);
    prospects_.push_back(std::move(p));
  }
  std::erase_if(prospects_, [](const Prospect& x) { return x.fd < 0; });
  if (prospects_.empty()) return;
  std::vector<Hunt::LineNow> view;
  for (const auto& line : lines_) view.push_back(line->Now());
  for (const Hunt::Step& step : hunt_.Decide(view, now)) {
    auto p = std::find_if(prospects_.begin(), prospects_.end(),
                          [&step](const Prospect& x) { return x.key == step.caller; });
    if (p == prospects_.end()) continue;
    switch (step.kind) {
      case Hunt::Step::Kind::Ring: {
        ServedLine& line = *lines_[step.line];
        if (Ring(line, *p, now)) {
          line.Apply();
        } else {
          Busy(p->fd, p->peer, "the modem is off hook");
        }
        break;
      }
      case Hunt::Step::Kind::Wait:
        Log("%s waits for a line (%zu waiting)", Who(*p).c_str(), step.waiting);
        break;
      case Hunt::Step::Kind::Busy:
        Busy(p->fd, p->peer, nullptr);
        Log("%s: %s busy", Who(*p).c_str(), lines_.size() > 1 ? "every line" : "line");
        break;
    }
  }
  std::erase_if(prospects_, [](const Prospect& x) { return x.fd < 0; });
}

void TcpCallers::Adopt(Hunt::CallerKey key, int fd, std::string peer, std::string name,
                       std::string user) {
  Prospect p;
  p.key = key;
  p.fd = fd;
  p.peer = std::move(peer);
  p.name = std::move(name);
  p.user = std::move(user);
  p.framing = CallerFraming(false);
  prospects_.push_back(std::move(p));
  hunt_.Answered(key);
}

bool TcpCallers::Displace(Hunt::CallerKey key) {
  auto p = std::find_if(prospects_.begin(), prospects_.end(),
                        [key](const Prospect& x) { return x.key == key; });
  if (p == prospects_.end()) return false;
  Busy(p->fd, p->peer, nullptr);  // swept from the list at the next Serve
  return true;
}

void TcpCallers::CloseWaiting() {
  for (Prospect& p : prospects_) CloseFd(p.fd);
  prospects_.clear();
}

}  // namespace tw::twmodem
