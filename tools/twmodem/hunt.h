// Who may be rung, and for whom: the one rule between the TCP callers and the hunt group's
// lines, with no sockets and no clock of its own.
//
// A caller qualifies to ring at all once it has answered one of the modem's telnet offers,
// or has stayed connected for kQualifyAfter (a plain TCP client such as nc answers nothing).
// Until then it is only screened: nothing of it reaches a line, and one who leaves meanwhile
// leaves no trace there. An address may start at most a set number of calls a minute
// (callers on this machine are exempt unless the rules say otherwise; an IPv6 caller counts
// by his /64); beyond that, and beyond the addresses the limit can remember for a minute, a
// caller hears BUSY at once. At most kMaxScreened callers are screened at once: a newcomer
// beyond that takes the place of the one screened longest who has answered nothing (a
// connection that says nothing, an SSH caller without his shell yet), who hears BUSY. A
// real caller answers within a round trip and is screened no longer, so a crowd of silent
// connections cannot keep him out; and one who answers nothing has had his 300 ms, or his
// SSH time, before the crowd can take his place.
//
// A line listens when its serial client is connected with DTR up and has given a command
// other than a hang-up (ATH, ATH0) since it connected and since the line's last answered
// call ended: the switch's init string at its start or after a call. So a line in its DTR
// drop, in the switch's reset pause after a call, or with a fresh client that has said
// nothing yet is not rung. A qualified caller rings the first line in hunting order that
// listens and is idle (on hook, no caller on it); with none, he waits, while the waiting
// room has a place, and rings as soon as one listens, first come first served; beyond the
// room he hears BUSY. A line whose serial client leaves while a caller rings there stops
// listening under him: he is given back and goes first, to the next line that listens, and
// waits for one (room or no room) while none does.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tools/twmodem/call_rate.h"
#include "tools/twmodem/hayes_names.h"

namespace tw::twmodem {

inline constexpr auto kQualifyAfter = std::chrono::milliseconds(300);
// A bound on memory, not a door: above a burst of connections opened at once (a few hundred),
// so that a real caller among them is not refused. A process with fewer descriptors rests its
// listener when they run out, and callers wait in the backlog instead.
inline constexpr std::size_t kMaxScreened = 1024;
inline constexpr auto kRateWindow = std::chrono::minutes(1);

struct HuntRules {
  std::size_t waitingRoom = 0;   // qualified callers that may wait for a line
  unsigned callsPerMinute = 10;  // calls one address may start a minute; 0: no limit
  bool limitLoopback = false;    // the limit holds for loopback callers too
};

class Hunt {
 public:
  using CallerKey = std::uint64_t;

  Hunt(std::size_t lines, HuntRules rules);

  // ---- the lines, by index in hunting order
  // A new serial client: it has said nothing yet.
  void ClientConnected(std::size_t line);
  // What the line's modem reported since the last report (ModemOutput's commandTaken and
  // callEnded, already in the order they happened).
  void ModemReport(std::size_t line, bool commandTaken, bool callEnded);
  struct LineNow {
    bool client = false;  // a serial client is connected
    bool dtr = false;
    bool idle = false;    // on hook, with no caller on it
  };
  bool Listens(std::size_t line, const LineNow& now) const;

  // ---- the callers not yet on a line
  enum class Admission {
    Screen,      // taken; it rings once it qualifies
    OverLimit,   // the address started too many calls this minute: BUSY
    Full,        // too many callers at once (distinct addresses with calls this minute,
                 // or every place in the screening held by callers who answered): BUSY
  };
  // held: the caller does not qualify by time, only once Answered (an SSH caller, until his
  // shell is open); meanwhile he counts among the screened.
  Admission Arrive(CallerKey caller, const std::string& address, bool loopback, Time now,
                   bool held = false);
  // The callers whose places newcomers took since the last call, forgotten here: their
  // door tells them BUSY and closes them.
  std::vector<CallerKey> TakeDisplaced() { return std::exchange(displaced_, {}); }
  // The caller answered one of the telnet offers (or opened his shell): it qualifies now.
  void Answered(CallerKey caller);
  // The caller hung up before it was rung; true when it was waiting (not just screened).
  bool Gone(CallerKey caller);
  // A caller rung on a line that stopped listening before it answered: he is qualified,
  // first in line, and waits for a line even beyond the waiting room.
  void GivenBack(CallerKey caller, Time now);

  struct Step {
    enum class Kind { Ring, Wait, Busy };
    Kind kind;
    CallerKey caller;
    std::size_t line = 0;     // Ring: where
    std::size_t waiting = 0;  // Wait: how many wait now, this one included
  };
  // What to do now with the qualified callers, in order of arrival: each rung on a line
  // (and forgotten here), newly waiting, or refused (and forgotten).
  std::vector<Step> Decide(std::span<const LineNow> lines, Time now);
  // When a screened caller qualifies by time.
  std::optional<Time> NextDeadline() const;

 private:
  struct Line {
    bool heard = false;  // a command other than a hang-up since the client and the call
  };
  struct Prospect {
    CallerKey key;
    Time arrived;
    bool answered = false;
    bool waiting = false;  // qualified, with a place in the waiting room
    bool held = false;     // qualifies only once answered
  };
  bool Qualified(const Prospect& p, Time now) const {
    return p.waiting || p.answered || (!p.held && now - p.arrived >= kQualifyAfter);
  }

  HuntRules rules_;
  std::vector<Line> lines_;
  std::vector<Prospect> prospects_;  // in order of arrival
  CallRate rate_;  // per address, when its recent calls started
  std::vector<CallerKey> displaced_;
};

}  // namespace tw::twmodem
