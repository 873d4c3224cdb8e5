// Default and Random Cursor: nothing is drawn, so a restart only sets the colours and a
// step only places the cursor.
#include "switch/savers/cursor_savers.h"

namespace tw {

void DefaultSaver::Restart(SaverContext s) {
  s.con.TextColor(kLightGray);
  s.con.TextBackground(kBlack);
}

[[gnu::hot]] void DefaultSaver::Step(SaverContext s, int) { s.con.GotoXY(1, 2); }

void RandomCursorSaver::Restart(SaverContext s) {
  s.con.TextColor(kWhite);
  s.con.TextBackground(kBlack);
}

void RandomCursorSaver::Step(SaverContext s, int) {
  const int column = s.random.Uniform(1, 80);  // the column is drawn first
  const int row = s.random.Uniform(2, 23);
  s.con.GotoXY(column, row);
}

}  // namespace tw
