// Script lines as the modem reads them from standard input and the control socket.
#include "tools/twmodem/script.h"

#include <gtest/gtest.h>

namespace tw::twmodem {
namespace {

using Kind = ScriptCommand::Kind;

// Runs single lines through ParseScriptLine and checks both outcomes: a command with its kind,
// rate and text, or no command, where the error string tells a refused line from one with nothing
// to do.
TEST(ScriptLine, CommandsAndTheirArguments) {
  struct Case {
    const char* line;
    Kind kind;
    const char* rate;
    std::string text;
  } cases[] = {
      {"voice", Kind::Voice, "", ""},
      {"  data 2400/ARQ \n", Kind::Data, "2400/ARQ", ""},
      {"data 14400 Hello there\\r\\n", Kind::Data, "14400", "Hello there\r\n"},
      {"send \\x1b[2J\\xff\\\\", Kind::Send, "", std::string("\x1b[2J\xff\\", 6)},
      {"send broken \\x4", Kind::Send, "", "broken \\x4"},
      {"hangup", Kind::Hangup, "", ""},
      {"ring\r", Kind::Ring, "", ""},
      {"quit", Kind::Quit, "", ""},
  };
  for (const Case& c : cases) {
    ScriptParse p = ParseScriptLine(c.line);
    // Must be fatal, since the checks below dereference p.command.
    ASSERT_TRUE(p.command) << c.line << ": " << p.error;
    EXPECT_EQ(p.command->kind, c.kind) << c.line;
    EXPECT_EQ(p.command->rate, c.rate) << c.line;
    EXPECT_EQ(p.command->text, c.text) << c.line;
  }
}

TEST(ScriptLine, RefusedAndEmptyLines) {
  struct Case {
    const char* line;
    bool error;
  } cases[] = {
      {"", false}, {"   ", false}, {"# a comment", false},
      {"dial 555", true}, {"data", true}, {"send", true}, {"voice now", true},
      {"Voice", true},
  };
  for (const Case& c : cases) {
    ScriptParse p = ParseScriptLine(c.line);
    EXPECT_FALSE(p.command) << c.line;
    // Blank and comment lines leave the error empty; "Voice" sets it, as keywords are
    // case-sensitive.
    EXPECT_EQ(!p.error.empty(), c.error) << c.line;
  }
}

}  // namespace
}  // namespace tw::twmodem
