#include "platform/linux/pass_rest.h"

#include <algorithm>

namespace tw::linux_platform {

namespace {

bool SameCells(const CellBuffer& a, const CellBuffer& b) {
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenColumns; ++c)
      if (!(a.At(c, r) == b.At(c, r))) return false;
  return true;
}

// Where the cursor is and how it shows. The buffer's change counter is no part of what the
// operator sees: moving the cursor to where it stands counts as a change, but shows nothing.
bool SameCursor(const CellBuffer& a, const CellBuffer& b) {
  return a.cursorColumn == b.cursorColumn && a.cursorRow == b.cursorRow &&
         a.cursorShape.start == b.cursorShape.start && a.cursorShape.end == b.cursorShape.end;
}

}  // namespace

unsigned PassRest::After(const CellBuffer& screen, unsigned askedMs) {
  const bool sameCells = SameCells(screen, seen_);
  const bool sameCursor = SameCursor(screen, seen_);
  if (!sameCells || !sameCursor) seen_ = screen;
  return sameCells && !sameCursor ? std::max(askedMs, kCursorRestMs) : askedMs;
}

}  // namespace tw::linux_platform
