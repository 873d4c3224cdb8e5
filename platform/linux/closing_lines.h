// What stays of the screen on the terminal once the program has ended: on DOS the text
// screen simply stayed, with the cursor where the program left it, and whatever ran next
// wrote on from there. Here the terminal gets the screen's rows printed as plain lines.
#pragma once

#include <string>

#include "platform/cell_buffer.h"

namespace tw::linux_platform {

// The screen's rows from the top down to the last one that holds anything but blanks on
// black, and at least down to the cursor: a cursor at column 1 stands on the line that the
// next output begins, so every row above it is kept (the closing empty line of a farewell
// too); a cursor further right keeps its own row. Each row ends in a line feed, without its
// trailing blanks; with colour, each run of an attribute is preceded by its SGR sequence
// (blink left out) and each row ends with a reset. A cleared screen with the cursor at the
// top gives nothing.
std::string ClosingLines(const CellBuffer& screen, bool colour);

}  // namespace tw::linux_platform
