// twline's command line for an emulator's far end: what is taken, and what is refused with
// a reason instead of a run that cannot work.
#include "tools/twline/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw::twline {
namespace {

// Runs ParseOptions on words as main would get them. The words come by value because argv holds
// writable pointers into these strings; both are gone on return, so what the tests read from
// Options afterwards must not point into them.
ParseOutcome Parse(std::vector<std::string> words, Options* options, std::string* error) {
  // The program's name goes in before any pointer is taken: inserting at the front moves the
  // strings, which would leave earlier pointers stale.
  words.insert(words.begin(), "twline");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  // argv ends in a null pointer as main's does, and argc, taken from words, leaves it out: {"-V"}
  // gives argc 2 and three entries in argv.
  argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(words.size()), argv.data(), *options, error);
}

TEST(TwlineOptions, TheEmulatorsFarEnd) {
  Options o;
  std::string error;
  // Seconds may have a fraction and are kept as whole milliseconds, so 2.5 becomes 2500. A wait of
  // 0 is a value of its own and must not fall back to the default.
  ASSERT_EQ(Parse({"--tcp", "localhost:5000", "--nullmodem", "--tcp-wait", "2.5",
                   "--hangup-wait", "0", "--closing-wait", "0.5"},
                  &o, &error),
            ParseOutcome::Run)
      << error;
  EXPECT_EQ(o.farEnd, Options::FarEnd::TcpConnect);
  EXPECT_EQ(o.tcp.host, "localhost");
  EXPECT_EQ(o.tcp.port, 5000);
  EXPECT_TRUE(o.nullModem);
  EXPECT_EQ(o.tcpWaitMs, 2500);
  EXPECT_EQ(o.hangUpWaitMs, 0);
  EXPECT_EQ(o.closingWaitMs, 500);
  EXPECT_TRUE(o.command.empty());  // an emulator already running

  Options l;
  // The first word that is no option starts the command, so -conf stays with dosbox. No wait is
  // given here, which lets the defaults show.
  ASSERT_EQ(Parse({"--tcp-listen", "7000", "dosbox", "-conf", "bbs.conf"}, &l, &error),
            ParseOutcome::Run);
  EXPECT_EQ(l.farEnd, Options::FarEnd::TcpListen);
  EXPECT_EQ(l.tcp.host, "127.0.0.1");  // loopback unless told
  EXPECT_EQ(l.tcp.port, 7000);
  EXPECT_EQ(l.tcpWaitMs, 10000);
  EXPECT_EQ(l.hangUpWaitMs, 60000);
  EXPECT_EQ(l.closingWaitMs, 30000);  // a serial port's closing_wait
  EXPECT_EQ(l.command, (std::vector<std::string>{"dosbox", "-conf", "bbs.conf"}));

  Options v6;
  // The brackets keep the address's own colons apart from the one before the port, and are gone
  // from the host.
  ASSERT_EQ(Parse({"--tcp-listen", "[::1]:7000"}, &v6, &error), ParseOutcome::Run);
  EXPECT_EQ(v6.tcp.host, "::1");
}

TEST(TwlineOptions, RefusedWithAReason) {
  const struct {
    std::vector<std::string> words;
    // A part the error must contain, not all of it, so a row may give only the words that matter.
    const char* said;
  } cases[] = {
      {{"--tcp", "5000"}, "--tcp: \"5000\" is no HOST:PORT"},
      {{"--tcp", "127.0.0.1"}, "--tcp: \"127.0.0.1\" is no HOST:PORT"},
      {{"--tcp=127.0.0.1"}, "--tcp: \"127.0.0.1\" is no HOST:PORT"},
      {{"--tcp", "host:0"}, "--tcp: \"host:0\" has no port number (1 to 65535)"},
      {{"--tcp", "host:65536"}, "port number"},
      {{"--tcp-listen", ":5000"}, "--tcp-listen: \":5000\" has no host"},
      {{"--tcp", "a:1", "--tcp-listen", "2"}, "--tcp and --tcp-listen exclude each other"},
      {{"--tcp", "a:1", "--tcp-wait", "soon"},
       "--tcp-wait: \"soon\" is not a number of seconds (0 to 86400)"},
      {{"--tcp", "a:1", "--tcp-wait=abc"}, "--tcp-wait: \"abc\" is not a number of seconds"},
      {{"--tcp", "a:1", "--hangup-wait", "-1"}, "--hangup-wait: \"-1\" is not a number"},
      {{"--carrier", "dsr", "sz"}, "--carrier: \"dsr\" is not dcd or connect"},
      {{"--closing-wait", "abc", "sz"}, "--closing-wait: \"abc\" is not a number of seconds"},
      {{"-l", "", "sz"}, "-l: \"\" is not a line"},
      {{"--line=", "sz"}, "--line: \"\" is not a line"},
      {{"--closing-wait"}, "--closing-wait needs a value (S)"},
      {{"--bad-option", "sz"}, "unknown option \"--bad-option\""},
      {{"--nullmodem", "sz", "x"}, "needs --tcp"},
      {{}, "no command"},
  };
  for (const auto& c : cases) {
    // Fresh for each row, so nothing set by an earlier parse can decide this one.
    Options o;
    std::string error;
    EXPECT_EQ(Parse(c.words, &o, &error), ParseOutcome::Error) << c.said;
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
}

// -V as every other program takes it; either ends the parse before a missing command counts.
TEST(TwlineOptions, HelpAndVersionAnswerBeforeTheCommandIsLookedFor) {
  // Order decides: --help wins over the bad --tcp value after it, while -V after sz is no longer
  // twline's to read.
  const struct {
    std::vector<std::string> words;
    ParseOutcome outcome;
  } cases[] = {
      {{"-V"}, ParseOutcome::Version},
      {{"--version"}, ParseOutcome::Version},
      {{"-l", "2", "-V", "sz"}, ParseOutcome::Version},
      {{"-h"}, ParseOutcome::Help},
      {{"--help", "--tcp", "5000"}, ParseOutcome::Help},
      {{"sz", "-V"}, ParseOutcome::Run},  // the command's own option
  };
  for (const auto& c : cases) {
    Options o;
    std::string error;
    // Each row needs at least one word, since front() names it on failure.
    EXPECT_EQ(Parse(c.words, &o, &error), c.outcome) << c.words.front() << " " << error;
  }
}

}  // namespace
}  // namespace tw::twline
