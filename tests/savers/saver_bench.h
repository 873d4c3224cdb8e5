// The savers' view of the switch on the simulated machine (its screen, its clock and a
// generator), for driving the savers pass by pass as the main loop does. Rows 1 and 25 and
// any guarded column are filled with a mark no saver can write (white on blue), so a stray
// write shows.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/sim/sim_platform.h"
#include "switch/savers/saver_framework.h"
#include "tests/support/temp_dir.h"

namespace tw::test {

inline constexpr Cell kMark{'#', 0x1F};

struct SaverBench {
  explicit SaverBench(std::uint64_t seed = 1994, int second = 0)
      : machine(sim::SimMachine::When(1994, 3, 7, 9, 0, second), dir.Path()) {
    random.Seed(seed);
    machine.console.TextMode();
  }

  // Runs one saver on its own, outside random mode, as a fresh start of the switch would.
  void Run(int saverNumber) {
    s.saver.SaverNumber = saverNumber;
    s.saver.RandomSaverMode = false;
    SaverStart(s);
  }

  void Pass(int times = 1) {
    for (int n = 0; n < times; ++n) SaverPass(s, index);
  }

  const Cell& At(int column, int row) const { return machine.screen.At(column, row); }

  void MarkRow(int row) {
    for (int c = 1; c <= kScreenColumns; ++c) machine.screen.At(c, row) = kMark;
  }
  void MarkColumn(int column) {
    for (int r = 1; r <= kScreenRows; ++r) machine.screen.At(column, r) = kMark;
  }
  bool RowMarked(int row) const {
    for (int c = 1; c <= kScreenColumns; ++c)
      if (!(At(c, row) == kMark)) return false;
    return true;
  }
  bool ColumnMarked(int column) const {
    for (int r = 1; r <= kScreenRows; ++r)
      if (!(At(column, r) == kMark)) return false;
    return true;
  }
  // Rows 2..24 hold nothing but blanks.
  bool AreaBlank() const {
    for (int r = 2; r <= 24; ++r)
      for (int c = 1; c <= kScreenColumns; ++c)
        if (At(c, r).ch != ' ') return false;
    return true;
  }

  TempDir dir;
  sim::SimMachine machine;
  Random random;
  SaverState saver;
  SaverContext s{machine.console, machine.clock, random, saver, machine.waiter.ScreenSeen()};
  int index = 1;  // the loop's SaverObjectIndex
};

}  // namespace tw::test
