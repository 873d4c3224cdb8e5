// Rockets: a rocket climbs one row more every step and is launched again from the bottom
// when it would pass row 2.
#include "switch/savers/rockets.h"

#include "platform/cp437.h"

namespace tw {

void Rockets::Launch(SaverContext s, Rocket& r) {
  r.X = s.random.Uniform(1, 78);
  r.Y = 22;
  r.Speed = s.random.Uniform(1, 5);
}

void Rockets::Init(SaverContext s) {
  s.saver.SaverObjectCount = s.random.Uniform(9, 18);
  for (int i = 1; i <= s.saver.SaverObjectCount; ++i) Launch(s, At(i));
}

void Rockets::EraseObject(SaverContext s, int i) {
  const Rocket& r = At(i);
  BlankAt(s.con, r.X, r.Y, 2);
  BlankAt(s.con, r.X, r.Y + 1, 3);
  BlankAt(s.con, r.X, r.Y + 2, 2);
}

void Rockets::MoveObject(SaverContext s, int i) {
  Rocket& r = At(i);
  r.Y -= r.Speed;
  ++r.Speed;
  if (r.Y < 2) Launch(s, r);
}

void Rockets::DrawObject(SaverContext s, int i) {
  const Rocket& r = At(i);
  DrawAt(s.con, r.X, r.Y, kLightBlue, cp437(" │"));
  s.con.GotoXY(r.X, r.Y + 1);
  s.con.Write(cp437("/▀\\"));
  s.con.GotoXY(r.X, r.Y + 2);
  // The flame flickers: every draw picks its colour anew.
  s.con.TextColor(s.random.Uniform(1, 2) == 1 ? kYellow : kLightRed + kBlinkFlag);
  s.con.Write(cp437(" \""));
}

}  // namespace tw
