// The answers every program gives before it runs: the stream each goes to and the exit code
// matter to scripts (a usage text on standard output is read as the command's output, a
// wrong code as success), and the programs differ only in the code and the usage after an error.
#include "platform/help_version.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tw {
namespace {

std::string Drain(std::FILE* f) {
  std::string text;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  return text;
}

TEST(ProgramAnswers, EachOutcomeHasItsStreamAndExitCode) {
  const ProgramAnswers quiet{"tarnwick", "Usage: tarnwick\n", 254, false};
  const ProgramAnswers shown{"twline", "Usage: twline\n", 2, true};
  const std::string version = kTarnwickVersion;
  const struct {
    const ProgramAnswers& program;
    OptionOutcome outcome;
    int code;
    std::string out, err;
  } cases[] = {
      {quiet, OptionOutcome::Help, 0, "Usage: tarnwick\n", ""},
      {quiet, OptionOutcome::Version, 0, "tarnwick " + version + "\n", ""},
      {quiet, OptionOutcome::Error, 254, "", "tarnwick: no such option\n"},
      {shown, OptionOutcome::Version, 0, "twline " + version + "\n", ""},
      {shown, OptionOutcome::Error, 2, "", "twline: no such option\nTry 'twline --help' for more.\n"},
  };
  for (const auto& c : cases) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    const std::optional<int> code = AnswerOptions(c.outcome, c.program, "no such option", out, err);
    EXPECT_EQ(code, c.code) << c.program.name << " " << static_cast<int>(c.outcome);
    EXPECT_EQ(Drain(out), c.out);
    EXPECT_EQ(Drain(err), c.err);
  }
  EXPECT_EQ(AnswerOptions(OptionOutcome::Run, shown), std::nullopt);
}

}  // namespace
}  // namespace tw
