// Virtual time for tests. The clock starts at a given date and time and moves only when
// the program reads it (a small quantum, so polling loops end), naps, delays, writes to the
// screen or rests between passes. Scheduled actions (a key released, a modem byte, a carrier
// change) run when virtual time reaches them, in time order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>

#include "platform/clock.h"

namespace tw::sim {

struct SimTimeLimit : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SimClock : public Clock {
 public:
  using Micros = std::int64_t;

  explicit SimClock(DateTime start = {});

  DateTime Now() override;
  void Delay(unsigned ms) override { Advance(Micros{ms} * 1000); }
  void Nap() override { Advance(kNapMicros); }
  void ChargeOutput(unsigned characters) override { Advance(Micros{characters} * outputMicros); }
  std::uint32_t BiosTicks() override;
  std::uint8_t DiskMotorStatus() override { return diskMotor; }

  // Virtual microseconds since the start.
  Micros Elapsed() const { return now_; }
  DateTime At(Micros elapsed) const;

  void Advance(Micros micros);
  // Moves to `until` unless a scheduled action comes first (one the program is woken for,
  // or any after which woken says so); returns where it stopped.
  Micros AdvanceUntilNextAction(Micros until, const std::function<bool()>& woken = {});

  // Runs `action` when virtual time reaches `at` (microseconds since the start). A rest
  // under way ends there, as it would for an interrupt.
  void Schedule(Micros at, std::function<void()> action);
  // The same for something the program is not woken for (its clock set anew by another):
  // a rest under way goes on past it.
  void ScheduleUnseen(Micros at, std::function<void()> action);

  // The date and time set anew by this many seconds (a time server, the operator), while
  // virtual time, the rests and the scheduled actions go on as they were.
  void StepWallClock(std::int64_t seconds) {
    startSeconds_ += seconds;
    ++wallSets_;
  }
  // How often the date and time were set anew (a rest that waits for the wall clock ends).
  int WallSets() const { return wallSets_; }
  // The virtual time at which the wall clock shows this minute, as it stands now.
  Micros WhenWallShows(const WallMinute& minute) const;

  // Set the whole date and time (tests that jump to midnight).
  void SetNow(DateTime when);

  Micros readQuantum = 20;       // each Now() moves time on by this much
  // A run that goes on past this much virtual time is stuck: Advance throws SimTimeLimit.
  Micros limit = Micros{3} * 24 * 3600 * 1000000;
  Micros outputMicros = 0;       // cost of a written character; tests may model the BIOS
  std::uint8_t diskMotor = 0;
  std::int64_t biosTickOffset = 0;

  static constexpr Micros kNapMicros = 1000;

 private:
  void RunDue();

  DateTime start_;
  std::int64_t startSeconds_;  // seconds since 1970 of start_, for calendar arithmetic
  Micros now_ = 0;
  int wallSets_ = 0;
  struct Action {
    std::function<void()> run;
    bool seen = true;  // ends a rest under way
  };
  std::multimap<Micros, Action> actions_;
  bool running_ = false;
};

}  // namespace tw::sim
