// The command line every program reads: what the handler is given for each form an option
// can be written in, and each complaint naming the option as it was written (the letter or
// the long name), so a user sees which word of a long command line was wrong.
#include "platform/option_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw {
namespace {

enum { kKeepDtr = 1000, kTcp, kTcpWait };

struct Result {
  CommandLine line;
  std::vector<std::string> taken;  // "NAME=VALUE" or "NAME", in the order the handler saw them
};

Result Read(std::vector<std::string> words, OptionTable table) {
  table.options = {
      {"closing-wait", 'w', "SECONDS", 'w'},
      {"quiet", 'q', nullptr, 'q'},
      {"keep-dtr", 0, nullptr, kKeepDtr},
      {"tcp", 0, "HOST:PORT", kTcp},
      {"tcp-wait", 0, "SECONDS", kTcpWait},
  };
  words.insert(words.begin(), "prog");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Result r;
  r.line = ReadCommandLine(static_cast<int>(words.size()), argv.data(), table,
                           [&](const GivenOption& o) -> std::string {
                             const bool flag = o.id == 'q' || o.id == kKeepDtr;
                             r.taken.push_back(flag ? o.name : o.name + "=" + o.value);
                             return o.value == "bad" ? BadValue(o, "is not good") : "";
                           });
  return r;
}

using Words = std::vector<std::string>;

TEST(OptionReader, EachFormReachesTheHandlerNamedAsWritten) {
  const struct {
    Words words;
    Words taken;
    Words operands;
  } cases[] = {
      {{"--closing-wait=5"}, {"--closing-wait=5"}, {}},
      {{"--closing-wait", "5"}, {"--closing-wait=5"}, {}},
      {{"-w", "5"}, {"-w=5"}, {}},
      {{"-w5"}, {"-w=5"}, {}},
      {{"-qw", "-5"}, {"-q", "-w=-5"}, {}},  // a value may start with '-'
      {{"--clos", "5"}, {"--closing-wait=5"}, {}},  // an abbreviation, named in full
      {{"--tcp", "a:1"}, {"--tcp=a:1"}, {}},         // exact, though a prefix of --tcp-wait
      {{"--closing-wait="}, {"--closing-wait="}, {}},
      {{"a", "-q", "b"}, {"-q"}, {"a", "b"}},
      {{"a", "--", "--bogus", "-q", "-"}, {}, {"a", "--bogus", "-q", "-"}},
      {{"-"}, {}, {"-"}},
  };
  for (const auto& c : cases) {
    const Result r = Read(c.words, {});
    SCOPED_TRACE(c.words.front());
    EXPECT_EQ(r.line.outcome, OptionOutcome::Run) << r.line.error;
    EXPECT_EQ(r.taken, c.taken);
    EXPECT_EQ(r.line.operands, c.operands);
  }
}

TEST(OptionReader, EveryComplaintNamesTheOption) {
  const struct {
    Words words;
    const char* error;
  } cases[] = {
      {{"--closing-wait", "bad"}, "--closing-wait: \"bad\" is not good"},
      {{"--closing-wait=bad"}, "--closing-wait: \"bad\" is not good"},
      {{"-w", "bad"}, "-w: \"bad\" is not good"},
      {{"-qwbad"}, "-w: \"bad\" is not good"},
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"--bogus=1"}, "unknown option \"--bogus=1\""},
      {{"-x"}, "unknown option \"-x\""},
      {{"-qx"}, "unknown option \"-x\""},  // the letter alone, not the word it sits in
      {{"--t", "1"}, "ambiguous option \"--t\" (--tcp, --tcp-wait)"},
      {{"--closing-wait"}, "--closing-wait needs a value (SECONDS)"},
      {{"-q", "-w"}, "-w needs a value (SECONDS)"},
      {{"-qw"}, "-w needs a value (SECONDS)"},
      {{"--keep-dtr=1"}, "--keep-dtr takes no value, not \"--keep-dtr=1\""},
      {{"-w", "bad", "--bogus"}, "-w: \"bad\" is not good"},  // the first complaint is told
  };
  for (const auto& c : cases) {
    const Result r = Read(c.words, {});
    EXPECT_EQ(r.line.outcome, OptionOutcome::Error) << c.error;
    EXPECT_EQ(r.line.error, c.error);
  }
}

TEST(OptionReader, HelpAndVersionWinUntilTheOptionsEnd) {
  const struct {
    Words words;
    OptionOutcome outcome;
  } cases[] = {
      {{"-h"}, OptionOutcome::Help},
      {{"--vers"}, OptionOutcome::Version},
      {{"-qV"}, OptionOutcome::Version},
      {{"--version", "--help"}, OptionOutcome::Version},
      {{"-w", "bad", "--help"}, OptionOutcome::Help},  // asked for after a fault: still told
      {{"--bogus", "-V"}, OptionOutcome::Version},
      {{"--", "--help"}, OptionOutcome::Run},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Read(c.words, {}).line.outcome, c.outcome) << c.words.front();
  }
  // Once one option is refused the handler sees no more.
  EXPECT_EQ(Read({"-w", "bad", "-q"}, {}).taken, Words{"-w=bad"});
}

TEST(OptionReader, TheTablesChoices) {
  OptionTable command;
  command.commandFollows = true;
  const Result r = Read({"-q", "sz", "-x", "--help", "--", "-w"}, command);
  EXPECT_EQ(r.line.outcome, OptionOutcome::Run);
  EXPECT_EQ(r.line.operands, (Words{"sz", "-x", "--help", "--", "-w"}));
  EXPECT_EQ(Read({"--", "-q"}, command).line.operands, Words{"-q"});

  OptionTable noStdin;
  noStdin.dashIsOption = true;
  noStdin.seeHelpOf = "prog";
  EXPECT_EQ(Read({"a", "-"}, noStdin).line.error, "unknown option \"-\" (see prog --help)");
  EXPECT_EQ(Read({"--", "-"}, noStdin).line.operands, Words{"-"});
  EXPECT_EQ(Read({"-z"}, noStdin).line.error, "unknown option \"-z\" (see prog --help)");
}

TEST(OptionReader, WholeNumbers) {
  EXPECT_EQ(WholeNumber("20", 1, 20), 20);
  EXPECT_EQ(WholeNumber("0", 0, 5), 0);
  for (const char* bad : {"", "21", "0x5", "5 ", "+5", "-1", "99999999999999999999"})
    EXPECT_EQ(WholeNumber(bad, 0, 20), std::nullopt) << bad;
}

}  // namespace
}  // namespace tw
