// twmodem's command line: the values it takes, and those refused with the option named
// (each refusal is exit code 2) instead of a modem that serves what nobody asked for.
#include "tools/twmodem/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw::twmodem {
namespace {

// Turns the words after the program name into the argc and argv that ParseOptions takes. The words
// are passed by value because argv points into these strings, which must stay alive and writable
// until the call returns.
ParseOutcome Parse(std::vector<std::string> words, Options* options, std::string* error) {
  // This has to come before any pointer is taken: inserting at the front moves the strings, and
  // pointers taken earlier could dangle.
  words.insert(words.begin(), "twmodem");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  // The closing null is not counted in argc, which comes from words: {"-r", "abc"} gives argc 3
  // and four entries in argv.
  argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(words.size()), argv.data(), *options, error);
}

TEST(TwmodemOptions, TakenAsGiven) {
  Options o;
  std::string error;
  ASSERT_EQ(Parse({"-l", "4", "-l", "node2/COM1", "-l", "./COM5", "-r", "57600"}, &o, &error),
            ParseOutcome::Run)
      << error;
  // Repeated -l options add up in the order given. A bare number becomes a COM name, 4 giving
  // COM4, while a path stays as typed.
  EXPECT_EQ(o.host.linePaths, (std::vector<std::string>{"COM4", "node2/COM1", "./COM5"}));
  EXPECT_EQ(o.host.rate, "57600");

  // A fresh Options, so nothing from the first parse can satisfy these checks. With --dial-out, -r
  // lands in dialOut.rate instead of host.rate.
  Options d;
  ASSERT_EQ(Parse({"--dial-out", "/tmp/tty", "--dte-rate", "115200", "-r", "9600", "-w", "20"},
                  &d, &error),
            ParseOutcome::Run)
      << error;
  EXPECT_EQ(d.dialOut.dteRate, 115200u);
  EXPECT_EQ(d.dialOut.rate, "9600");
  EXPECT_EQ(d.dialOut.carrierWait, 20u);
}

TEST(TwmodemOptions, RefusedNamingTheOption) {
  const struct {
    std::vector<std::string> words;
    // A fragment to be found in the error, beginning with the option as the user spelled it: -r
    // and --rate are told apart. The "-t", "0" row holds a port in range, so it is refused for its
    // pairing with --dial-out, not its value.
    const char* said;
  } cases[] = {
      {{"--dial-out", "/tmp/tty", "--dte-rate", "12345"},
       "--dte-rate: \"12345\" is no rate of the line's (300, "},
      {{"--dial-out", "/tmp/tty", "--dte-rate", "0"}, "--dte-rate: \"0\" is no rate"},
      {{"--dial-out", "/tmp/tty", "--dte-rate", "9600x"}, "--dte-rate: \"9600x\""},
      {{"-r", "abc"}, "-r: \"abc\" is not a rate: a number of bits a second"},
      {{"--rate", "abc"}, "--rate: \"abc\" is not a rate"},
      {{"-r", ""}, "-r: \"\" is not a rate"},
      {{"-r", "0"}, "-r: \"0\""},
      {{"--dial-out", "/tmp/tty", "-r", "-5"}, "-r: \"-5\""},
      {{"-l", "5"}, "-l: \"5\" is not a line the switch opens (COM1 to COM4"},
      {{"-l", "0"}, "-l: \"0\" is not a line the switch opens"},
      {{"-l", "1", "--line=12"}, "--line: \"12\""},
      {{"-t", "x"}, "-t: \"x\" is not a port (0 to 65535, or auto)"},
      {{"--ssh-port", "70000"}, "--ssh-port: \"70000\" is not a port"},
      {{"-w", "256"}, "-w: \"256\" is not a carrier wait (0 to 255 seconds)"},
      {{"--socket-mode", "1777"}, "--socket-mode: \"1777\" is not a mode"},
      {{"-l"}, "-l needs a value (N|PATH)"},
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"script", "more"}, "unexpected argument: more"},
      {{"--dial-out", "/tmp/tty", "--line", "1"}, "--line serves lines to the switch; --dial-out"},
      {{"--dial-out", "/tmp/tty", "-l", "1"}, "-l serves lines to the switch; --dial-out"},
      {{"-t", "2424", "--dial-out", "/tmp/tty"}, "-t serves lines to the switch; --dial-out"},
      {{"--dial-out", "/tmp/tty", "-t", "0"}, "-t serves lines"},
      {{"--dial-out", "/tmp/tty", "-b", "0.0.0.0"}, "-b serves lines"},
      {{"--dial-out", "/tmp/tty", "-c", "ctl"}, "-c serves lines"},
  };
  for (const auto& c : cases) {
    Options o;
    std::string error;
    EXPECT_EQ(Parse(c.words, &o, &error), ParseOutcome::Error) << c.said;
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
}

// The help text names each of its parts once.
TEST(TwmodemOptions, HelpSaysEachHeaderOnce) {
  const std::string usage = Usage();
  for (const char* header : {"Script commands", "Dialling out", "TCP callers speak telnet"}) {
    const auto first = usage.find(header);
    // Must stop here if the header is missing: npos + 1 wraps to 0, and the search below would
    // then find nothing and pass.
    ASSERT_NE(first, std::string::npos) << header;
    EXPECT_EQ(usage.find(header, first + 1), std::string::npos) << header << " twice:\n" << usage;
  }
}

}  // namespace
}  // namespace tw::twmodem
