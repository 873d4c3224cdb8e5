// Where a configuration's exit codes meet: the codes twconfig and twsetup warn of, each with
// everything it can mean.
#include "config/configured_exit_codes.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

// "25=a caller at 38400 bps+the local logon|..." for a short, readable expectation.
std::string Render(const std::vector<ExitCodeMeeting>& meetings) {
  std::string out;
  for (const ExitCodeMeeting& m : meetings) {
    // The separator goes in only once something has been written, so no meetings give "", which
    // the cases where nothing meets expect.
    if (!out.empty()) out += "|";
    out += std::to_string(m.code) + "=";
    // The parentheses are needed, since + binds tighter than ?: and the index would otherwise
    // swallow the text before it.
    for (std::size_t i = 0; i < m.meanings.size(); ++i) out += (i ? "+" : "") + m.meanings[i];
  }
  return out;
}

// The rest stays at the defaults. baudRate is an index, 0 for 1200 bps up to 5 for 57600, and the
// modifier is text, as the record holds it.
SwitchConfig Config(std::uint16_t baudRate, const char* modifier) {
  TConfigRecord r = DefaultConfig();
  r.BaudRate = baudRate;
  r.ExitCodeModifier = modifier;
  return ConvertSwitchConfig(r);
}

// In the expected strings a caller's code is modifier + speed index + 1, the local logon's is
// modifier + baudRate + 2, and event n's is baudRate + 2 + n without the modifier. With baudRate 3
// and modifier 20, a 38400 caller (index 4) gets 20 + 4 + 1 = 25 and the logon 20 + 3 + 2 = 25, so
// they meet.
TEST(ExitCodeMeetings, EveryCodeThatMeansMoreThanOneThing) {
  const struct {
    const char* name;
    std::uint16_t baudRate;
    const char* modifier;
    const char* meetings;
  } cases[] = {
      {"57600 bps and modifier 20 (the demo): nothing meets", 5, "20", ""},
      {"19200 bps and modifier 20: a 38400 caller on the local logon's code", 3, "20",
       "25=a caller at 38400 bps+the local logon"},
      {"the defaults: callers among the local logon, the events and file errors", 1, "0",
       "2=a caller at 2400 bps+file error 2|"
       "3=a caller at 9600 bps+the local logon+file error 3|"
       "4=a caller at 19200 bps+event 1|"
       "5=a caller at 38400 bps+event 2+file error 5|"
       "6=a caller at 57600 bps+event 3"},
      {"modifier 100: file errors among callers and events", 0, "100",
       "3=event 1+file error 3|5=event 3+file error 5|101=a caller at 1200 bps+file error 101|"
       "102=a caller at 2400 bps+the local logon|103=a caller at 9600 bps+file error 103"},
      {"modifier 122: the shell's codes for a switch not run, and SIGHUP", 5, "122",
       "126=a caller at 19200 bps+a switch that could not be run|"
       "127=a caller at 38400 bps+a switch that was not found|"
       "129=the local logon+a switch ended by SIGHUP"},
      {"modifier 240: above every signal's code, nothing meets", 5, "240", ""},
      // 151 and 156 are 128 + SIGURG and SIGWINCH, which end no process.
      {"9600 bps and modifier 150: only the signals that end a process", 2, "150",
       "5=event 1+file error 5|152=a caller at 2400 bps+a switch ended by SIGXCPU|"
       "153=a caller at 9600 bps+a switch ended by SIGXFSZ|"
       "154=a caller at 19200 bps+the local logon+a switch ended by SIGVTALRM|"
       "155=a caller at 38400 bps+a switch ended by SIGPROF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing the whole text also pins the order of codes and meanings, and fails on a meeting
    // too many.
    EXPECT_EQ(Render(ExitCodeMeetings(Config(c.baudRate, c.modifier))), c.meetings);
  }
}

// 9600 bps has index 2, so its caller leaves with 140 + 2 + 1 = 143, which is also 128 + 15,
// SIGTERM.
TEST(ExitCodeMeetings, SigtermsCodeIsANineHundredCallersWithModifier140) {
  const auto meetings = ExitCodeMeetings(Config(5, "140"));
  // Without this flag the test would pass if 143 were missing, as the check inside the loop would
  // never run.
  bool found = false;
  for (const auto& m : meetings)
    if (m.code == 143) {
      found = true;
      EXPECT_EQ(m.meanings, (std::vector<std::string>{"a caller at 9600 bps",
                                                      "a switch ended by SIGTERM"}));
    }
  EXPECT_TRUE(found) << Render(meetings);
  const std::vector<std::string> warning = ExitCodeMeetingWarning(meetings);
  ASSERT_GE(warning.size(), 3u);
  bool named = false;
  for (const std::string& line : warning) {
    EXPECT_LE(line.size(), 64u) << line;
    named = named || line == "  143: a caller at 9600 bps, a switch ended by SIGTERM";
  }
  EXPECT_TRUE(named);
  // Where nothing meets there is no heading either, just an empty list.
  EXPECT_TRUE(ExitCodeMeetingWarning(ExitCodeMeetings(Config(5, "20"))).empty());
}

TEST(ExitCodeMeetings, ALongLineIsWrappedUnderItsCode) {
  const std::vector<std::string> lines =
      ExitCodeMeetingWarning({{103, {"a caller at 57600 bps", "the local logon", "event 10",
                                     "file error 103"}}});
  // An assertion that ends the test here, because the next checks index into the list.
  ASSERT_GE(lines.size(), 4u);
  // This line is 56 characters long; " file error 103" would make it 71, past the 64 allowed. The
  // comma stays behind at the break.
  EXPECT_EQ(lines[1], "  103: a caller at 57600 bps, the local logon, event 10,");
  // Seven spaces, the width of "  103: ", line the rest up under the first meaning.
  EXPECT_EQ(lines[2], "       file error 103");
}

}  // namespace
}  // namespace tw
