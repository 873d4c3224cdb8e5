// The text screen as text-mode video memory holds it: 80 x 25 cells, each a CP437
// character byte and an attribute byte (bits 0..3 foreground, 4..6 background, 7 blink),
// plus the hardware cursor. The console writes it; the presenter (or a test) reads it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tw {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

struct CursorShape {
  std::uint8_t start = 6;
  std::uint8_t end = 7;
  // A start line below the end line shows no cursor, as on VGA.
  bool Visible() const { return start <= end && (start & 0x20) == 0; }
};

class CellBuffer {
 public:
  // Column and row count from 1, as the console does.
  Cell& At(int column, int row) { return cells_[(row - 1) * kScreenColumns + (column - 1)]; }
  const Cell& At(int column, int row) const {
    return cells_[(row - 1) * kScreenColumns + (column - 1)];
  }

  // The characters of one row (1-based columns from..to), as CP437 bytes.
  std::string RowText(int row, int from = 1, int to = kScreenColumns) const;

  int cursorColumn = 1;
  int cursorRow = 1;
  CursorShape cursorShape;

  // Counts every change, so a presenter knows whether there is anything to send.
  std::uint64_t version = 0;

 private:
  std::array<Cell, kScreenColumns * kScreenRows> cells_{};
};

// Attribute helpers.
inline int Foreground(std::uint8_t attr) { return attr & 0x0F; }
inline int Background(std::uint8_t attr) { return (attr >> 4) & 0x07; }
inline bool Blinks(std::uint8_t attr) { return (attr & 0x80) != 0; }

}  // namespace tw
