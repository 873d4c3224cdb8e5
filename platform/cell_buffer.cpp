/*
 * Collects one row's characters without their attributes; from above to gives an empty string.
 */
#include "platform/cell_buffer.h"

namespace tw {

std::string CellBuffer::RowText(int row, int from, int to) const {
  std::string s;
  for (int c = from; c <= to; ++c) s += static_cast<char>(At(c, row).ch);
  return s;
}

}  // namespace tw
