// Pong: erase the ball, move ball and paddles together, return the ball at a paddle, turn it
// at a side wall; the draw spins the ball and repaints both paddle rows.
#include "switch/savers/pong.h"

#include <array>

#include "platform/cp437.h"

namespace tw {

namespace {

constexpr auto kSlash = cp437("/");
constexpr auto kDash = cp437("─");
constexpr auto kBackslash = cp437("\\");
constexpr auto kBar = cp437("│");
constexpr std::array<std::string_view, 8> kSpinGlyphs = {kSlash, kDash, kBackslash, kBar,
                                                         kSlash, kDash, kBackslash, kBar};

int ClampPaddle(int column) {
  if (column + 8 >= 80) return 72;
  if (column <= 1) return 1;
  return column;
}

}  // namespace

void Pong::Initialise(SaverContext s) {
  PongState& p = state;
  p.TopPaddleX = 35;
  p.TopPaddleY = 2;
  p.BottomPaddleX = 35;
  p.BottomPaddleY = 24;
  p.BallY = s.random.Uniform(1, 2) == 1 ? 23 : 3;
  p.BallX = 40;
  p.BallDX = 1;
  p.BallDY = p.BallY == 23 ? -1 : 1;  // away from the paddle it starts next to
  p.Spin = 1;
}

void Pong::Restart(SaverContext s) {
  Initialise(s);
  Draw(s);
}

void Pong::Step(SaverContext s, int) {
  EraseBall(s);
  Move(s);
  Draw(s);
}

void Pong::EraseBall(SaverContext s) { BlankAt(s.con, state.BallX, state.BallY, 1); }

void Pong::Move(SaverContext s) {
  PongState& p = state;
  p.BallX += p.BallDX;
  p.BallY += p.BallDY;
  p.TopPaddleX += p.BallDX;
  p.BottomPaddleX += p.BallDX;

  // The returns are mirror images: the top paddle's left part sends the ball right, the
  // bottom paddle's left part sends it left.
  const int column = p.TopPaddleX;
  if (p.BallY == 3 && column <= p.BallX && p.BallX <= column + 8) {
    const int speed = s.random.Uniform(1, 4);
    p.BallDX = p.BallX < column + 4 ? speed : -speed;
    p.BallY = 3;
    p.BallDY = -p.BallDY;
  }
  if (p.BallY == 23 && column <= p.BallX && p.BallX <= column + 8) {
    const int speed = s.random.Uniform(1, 4);
    p.BallDX = p.BallX < column + 4 ? -speed : speed;
    p.BallY = 23;
    p.BallDY = -p.BallDY;
  }

  if (p.BallX >= 80) {
    p.BallX = 80;
    p.BallDX = -p.BallDX;
  }
  if (p.BallX <= 1) {
    p.BallX = 1;
    p.BallDX = -p.BallDX;
  }
  p.BottomPaddleX = ClampPaddle(p.BottomPaddleX);
  p.TopPaddleX = ClampPaddle(p.TopPaddleX);
}

void Pong::Draw(SaverContext s) {
  PongState& p = state;
  DrawAt(s.con, p.BallX, p.BallY, kYellow, kSpinGlyphs.at(static_cast<std::size_t>(p.Spin - 1)));
  s.clock.Pause(1);
  // The ball turns one way on its way down and the other way on its way up.
  p.Spin += p.BallDY >= 0 ? -1 : 1;
  if (p.Spin > 8) p.Spin = 1;
  if (p.Spin < 1) p.Spin = 8;

  s.con.TextColor(kLightGray);
  s.con.GotoXY(1, p.TopPaddleY);
  s.con.ClrEol();
  DrawAt(s.con, p.TopPaddleX, p.TopPaddleY, kLightGray, cp437("▄┌▄▄▄▄┐▄"));
  s.con.GotoXY(1, p.BottomPaddleY);
  s.con.ClrEol();
  DrawAt(s.con, p.BottomPaddleX, p.BottomPaddleY, kDarkGray, cp437("▀└▀▀▀┘▀"));
  s.con.GotoXY(p.BallX, p.BallY);
  s.clock.Pause(1);
}

}  // namespace tw
