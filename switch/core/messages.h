// The message area of the screen, rows 2 to 24, as every action of the switch uses it.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"

namespace tw {

// Makes rows 2 to 24 the output window and clears it.
void OpenMessageArea(Console& con);
// Clears rows 2 to 24 and makes the whole screen the output window again.
void CloseMessageArea(Console& con);
// Writes text at column 1 of screen row `row` (2..24) in a colour, inside the message area.
void ShowAtRow(Console& con, int row, std::string_view text, int colour);
// Writes text once, in light grey, at column 1 of `row`: a step shown in progress (in its own
// colour, by ShowAtRow) is written over this way when it is done.
void ShowDone(Console& con, int row, std::string_view text);
// As ShowAtRow, and clears the rest of the row, for a text written over a longer one.
void ShowOverRow(Console& con, int row, std::string_view text, int colour);

// The number right-aligned in two characters (" 7", "10").
std::string Right2(int n);

}  // namespace tw
