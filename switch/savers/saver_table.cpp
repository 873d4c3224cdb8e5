// Saver numbers 1..11 and what runs under each: the animation and its pause after a step.
// Number 12 (random mode) never runs as such, and any other number names nothing.
#include <array>

#include "switch/savers/bouncing_balls.h"
#include "switch/savers/bugs.h"
#include "switch/savers/cursor_savers.h"
#include "switch/savers/dots.h"
#include "switch/savers/hyperspace.h"
#include "switch/savers/lines.h"
#include "switch/savers/pong.h"
#include "switch/savers/raindrops.h"
#include "switch/savers/rockets.h"
#include "switch/savers/swirly.h"

namespace tw {

namespace {

struct SaverKind {
  std::unique_ptr<SaverAnimation> (*make)();
  unsigned pauseMs;
};

template <class T>
std::unique_ptr<SaverAnimation> Make() {
  return std::make_unique<T>();
}

constexpr std::array<SaverKind, 11> kSavers = {{
    {Make<DefaultSaver>, 0},       // 1 Default
    {Make<RandomCursorSaver>, 0},  // 2 Random Cursor
    {Make<Hyperspace>, 1},         // 3
    {Make<Pong>, 40},              // 4
    {Make<Raindrops>, 1},          // 5
    {Make<Bugs>, 0},               // 6
    {Make<BouncingBalls>, 3},      // 7
    {Make<Lines>, 0},              // 8
    {Make<Swirly>, 0},             // 9
    {Make<Rockets>, 2},            // 10
    {Make<Dots>, 1},               // 11
}};

const SaverKind* Find(int saverNumber) {
  if (saverNumber < 1 || saverNumber > static_cast<int>(kSavers.size())) return nullptr;
  return &kSavers[static_cast<std::size_t>(saverNumber - 1)];
}

}  // namespace

std::unique_ptr<SaverAnimation> MakeSaverAnimation(int saverNumber) {
  const SaverKind* kind = Find(saverNumber);
  return kind ? kind->make() : nullptr;
}

[[gnu::hot]] unsigned SaverPauseMs(int saverNumber) {
  const SaverKind* kind = Find(saverNumber);
  return kind ? kind->pauseMs : 0;
}

}  // namespace tw
