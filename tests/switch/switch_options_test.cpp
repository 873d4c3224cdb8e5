// The switch's command line: the loop script's words without a '-' keep being ignored, the
// known options take checked numbers, an unknown option is an error (a misspelt option must
// not run the switch without it), and --help / --version win wherever they stand.
#include "switch/switch_options.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

using Action = ParsedSwitchArgs::Action;

// A row is a command line and what must come of it. keepLogs has a default because it stands last,
// so a row that leaves it out expects 0, as {{"--modem-check", "30"}, Action::Run, 30, 1} does.
struct Case {
  std::vector<std::string> args;
  Action action;
  int modemCheck;
  int answerRings;
  int keepLogs = 0;
};

// A value may follow as the next word or after '='. A bare "--" ends the options, so
// "--no-such-thing" behind it is ignored like any other word, while a lone "-" is an unknown
// option. "--modem-check-x=5" must fail although it begins with a known name.
TEST(SwitchOptions, ParsesKnownOptionsAndIgnoresTheRest) {
  const Case cases[] = {
      {{}, Action::Run, 0, 1},
      {{"/BBS", "whatever", "5"}, Action::Run, 0, 1},
      {{"--modem-check", "30"}, Action::Run, 30, 1},
      {{"--modem-check=5", "--answer-rings", "3"}, Action::Run, 5, 3},
      {{"--keep-logs", "30", "node1"}, Action::Run, 0, 1, 30},
      {{"--", "--no-such-thing"}, Action::Run, 0, 1},
      {{"-x"}, Action::Error, 0, 1},
      {{"--modem-chek", "5"}, Action::Error, 0, 1},
      {{"--modem-check-x=5"}, Action::Error, 0, 1},
      {{"-"}, Action::Error, 0, 1},
      {{"--keep-logs", "0"}, Action::Error, 0, 1},
      {{"junk", "--modem-check", "bad", "--help"}, Action::Help, 0, 1},
      {{"--version"}, Action::Version, 0, 1},
      {{"--modem-check"}, Action::Error, 0, 1},
      {{"--modem-check", "-1"}, Action::Error, 0, 1},
      {{"--modem-check", "12x"}, Action::Error, 0, 1},
      {{"--answer-rings=0"}, Action::Error, 0, 1},
      {{"--answer-rings", "99999999999999"}, Action::Error, 0, 1},
  };
  for (const Case& c : cases) {
    const ParsedSwitchArgs parsed = ParseSwitchArgs(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(parsed.action, c.action) << shown;
    // The numbers in an Error row are fillers and are never compared; what counts is that the
    // parser left a message.
    if (c.action == Action::Error) {
      EXPECT_FALSE(parsed.error.empty()) << shown;
      continue;
    }
    // Help and Version rows get here too, so the row with "bad" before "--help" also demands that
    // modemCheckMinutes is still 0.
    EXPECT_EQ(parsed.options.modemCheckMinutes, c.modemCheck) << shown;
    EXPECT_EQ(parsed.options.answerRings, c.answerRings) << shown;
    EXPECT_EQ(parsed.options.keepLogDays, c.keepLogs) << shown;
  }
}

// The window is 10 even with the mailer off, and it may be given before --mailer. Zero and 61 are
// refused, 20 is taken.
TEST(SwitchOptions, MailerIsOffUntilAskedForAndItsWindowChecked) {
  const struct {
    std::vector<std::string> args;
    Action action;
    bool mailer;
    int window;
  } cases[] = {
      {{}, Action::Run, false, 10},
      {{"--mailer"}, Action::Run, true, 10},
      {{"--mailer-window", "20", "--mailer"}, Action::Run, true, 20},
      {{"--mailer=yes"}, Action::Error, false, 10},  // a flag takes no value
      {{"--mailer-window", "0"}, Action::Error, false, 10},
      {{"--mailer-window=61"}, Action::Error, false, 10},
  };
  for (const auto& c : cases) {
    const ParsedSwitchArgs parsed = ParseSwitchArgs(c.args);
    // The first word labels a failure; the empty row has no args[0] to read.
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(parsed.action, c.action);
    if (c.action == Action::Error) continue;
    EXPECT_EQ(parsed.options.mailer, c.mailer);
    EXPECT_EQ(parsed.options.mailerWindow, c.window);
  }
}

// "dcd" gives the same result as no option, and the value's case matters. In {"--carrier=",
// "connect"} the '=' already supplies an empty value, so the next word must not be taken in its
// place.
TEST(SwitchOptions, CarrierSourceAndLineSettings) {
  const struct {
    std::vector<std::string> args;
    Action action;
    bool fromReports, lineSettings;
  } cases[] = {
      {{}, Action::Run, false, false},
      {{"--carrier", "connect", "--line-settings"}, Action::Run, true, true},
      {{"--carrier=dcd"}, Action::Run, false, false},
      {{"--carrier"}, Action::Error, false, false},
      {{"--carrier", "CONNECT"}, Action::Error, false, false},
      {{"--carrier=", "connect"}, Action::Error, false, false},
  };
  for (const auto& c : cases) {
    const ParsedSwitchArgs parsed = ParseSwitchArgs(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(parsed.action, c.action) << shown;
    if (c.action == Action::Error) {
      // The message must name the option, whether its value is missing, empty or wrong.
      EXPECT_NE(parsed.error.find("--carrier"), std::string::npos) << shown;
      continue;
    }
    EXPECT_EQ(parsed.options.carrierFromReports, c.fromReports) << shown;
    EXPECT_EQ(parsed.options.lineSettings, c.lineSettings) << shown;
  }
}

// The texts are compared whole, so rewording a message in the parser means changing its row here.
// "--mail" begins two names and is refused with both listed, whereas "--mailer", given in full, is
// accepted although "--mailer-window" begins with it too.
TEST(SwitchOptions, AnErrorNamesTheOptionAsGiven) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--modem-chek", "5"}, "unknown option \"--modem-chek\" (see tarnwick --help)"},
      {{"-"}, "unknown option \"-\" (see tarnwick --help)"},
      {{"--answer-rings=x"}, "--answer-rings: \"x\" is not a whole number from 1 to 20"},
      {{"--carrier", "dsr"}, "--carrier: \"dsr\" is not dcd or connect"},
      {{"--keep-logs"}, "--keep-logs needs a value (DAYS)"},
      {{"--mailer=yes"}, "--mailer takes no value, not \"--mailer=yes\""},
      {{"--mail"}, "ambiguous option \"--mail\" (--mailer, --mailer-window) (see tarnwick --help)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseSwitchArgs(c.args).error, c.error);
}

}  // namespace
}  // namespace tw
