// What the framework asks of an animation: a restart action, run once on a freshly cleared
// area, and a step action, run once per main-loop pass with the object index the loop keeps.
// The pause after a step belongs to the saver number and lives in the framework's table.
//
// Most animations move a set of objects kept in a fixed table numbered from 1. They are built
// from four operations on one object (Init sets the count and every object; EraseObject,
// MoveObject and DrawObject act on object i): at a restart every object is drawn once, and a
// step erases, moves and redraws object i only, so the objects take turns in table order.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "switch/savers/saver_context.h"

namespace tw {

class SaverAnimation {
 public:
  virtual ~SaverAnimation() = default;
  virtual void Restart(SaverContext s) = 0;
  virtual void Step(SaverContext s, int objectIndex) = 0;
  // True for an animation whose steps leave the screen as it is: the loop need not come
  // back for it before something else is due.
  virtual bool Still() const { return false; }
};

// An animation over a table of N objects, numbered 1..N; entries 1..SaverObjectCount are used.
template <class Object, int N>
class ObjectTableSaver : public SaverAnimation {
 public:
  static constexpr int kTableSize = N;

  void Restart(SaverContext s) override {
    Init(s);
    for (int i = 1; i <= s.saver.SaverObjectCount; ++i) DrawObject(s, i);
  }
  void Step(SaverContext s, int i) override {
    // The loop's index is always within the count after a restart; anything else is ignored
    // rather than trusted as a table position.
    if (i < 1 || i > s.saver.SaverObjectCount || i > N) return;
    EraseObject(s, i);
    MoveObject(s, i);
    DrawObject(s, i);
  }

  virtual void Init(SaverContext s) = 0;
  virtual void EraseObject(SaverContext s, int i) = 0;
  virtual void MoveObject(SaverContext s, int i) = 0;
  virtual void DrawObject(SaverContext s, int i) = 0;

  Object& At(int i) { return objects_.at(static_cast<std::size_t>(i - 1)); }
  const Object& At(int i) const { return objects_.at(static_cast<std::size_t>(i - 1)); }

 private:
  std::array<Object, N> objects_{};
};

// Writes CP437 text at (column, row) in a foreground colour; the background stays black.
inline void DrawAt(Console& con, int column, int row, int colour, std::string_view text) {
  con.GotoXY(column, row);
  con.TextColor(colour);
  con.Write(text);
}

// Blanks over count cells from (column, row), in whatever colour is current.
inline void BlankAt(Console& con, int column, int row, int count) {
  static constexpr std::string_view kBlanks = "        ";
  con.GotoXY(column, row);
  con.Write(kBlanks.substr(0, static_cast<std::size_t>(count)));
}

// The animation of a saver number, freshly made, or none for a number that names no animation.
std::unique_ptr<SaverAnimation> MakeSaverAnimation(int saverNumber);
// The pause after each step of a saver number, in milliseconds.
unsigned SaverPauseMs(int saverNumber);

}  // namespace tw
