// twsetup: the setup program. Takes no options but --help and --version (words that are no
// options are ignored, another option is refused) and reads nothing from the environment for its behaviour; it edits
// TARNWICK.CFG in the current directory. Its first and last lines go to the console around
// the full-screen application, and stay there when it ends.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/cp437.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "platform/help_version.h"
#include "platform/option_reader.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/real_clock.h"
#include "setup/setup_app.h"
#include "setup/setup_session.h"

namespace {

const char kUsage[] =
    "Usage: twsetup [OPTION]\n"
    "The setup program of the call switch: edits every setting in TARNWICK.CFG in the\n"
    "current directory, full screen. It needs a terminal of 80 x 25 or more.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n";

constexpr tw::ProgramAnswers kAnswers{"twsetup", kUsage, 2, true};

// The start's wait with the terminal's echo off, so keys typed in it leave no trace under the
// console lines; they belong to no window and are dropped at its end, so they cannot act
// before the notice is up or on it.
void QuietWait(tw::Clock& clock, unsigned ms) {
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    clock.Delay(ms);
    return;
  }
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  clock.Delay(ms);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
}

void ConsoleLine(const std::string& cp437Text) {
  std::fputs(tw::Cp437ToUtf8(cp437Text).c_str(), stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
  const tw::CommandLine line =
      tw::ReadCommandLine(argc, argv, {}, [](const tw::GivenOption&) { return ""; });
  if (const auto code = tw::AnswerOptions(line.outcome, kAnswers, line.error)) return *code;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("twsetup needs a terminal on standard input and output.\n", stderr);
    return 1;
  }
  tw::linux_platform::RealClock clock;
  const auto speaker = tw::linux_platform::OpenSpeaker();
  const tw::Files files{"."};
  tw::setup::SetupSession session(files, *speaker, clock);
  // Over SSH or in a container the chirp has no speaker; the bell reaches the sysop's
  // terminal instead. The session rings it only from inside the application.
  session.SetBell([] {
    const auto out = finalcut::FVTerm::getFOutput();
    out->beep();
    out->flush();
  });

  ConsoleLine("");
  ConsoleLine(tw::cp437(" ■ Tarnwick v1.6 Setup ■"));
  ConsoleLine("");
  QuietWait(clock, 1750);

  // The terminal's own mouse reporting (xterm SGR, which the toolkit turns on where the
  // terminal description has a mouse key) for the clicks on the status line, labels and
  // controls; the toolkit turns it off again when it ends. No palette changes, so the
  // terminal's colours are left as found.
  auto& options = finalcut::FStartOptions::getInstance();
  options.mouse_support = true;
  options.color_change = false;
  // Nor is it asked what it is: its terminfo entry says all twsetup needs. FINAL CUT 0.8.0
  // runs its detection all the same (FTermDetection::detect sets the flag again), and so
  // waits once for an answerback that most terminals never send.
  options.terminal_detection = false;
  options.terminal_data_request = false;
  try {
    // The toolkit reads options from its command line; twsetup has none to give it.
    const int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    tw::setup::TSetupApp app(toolkitArgc, toolkitArgv, session);
    app.exec();
  } catch (const tw::RuntimeError& e) {
    // The application is gone and the screen restored: the message stays readable.
    ConsoleLine(tw::RuntimeErrorText(e));
    ConsoleLine("  " + tw::RuntimeErrorExplanation(e));
    if (!e.why.empty()) ConsoleLine("  " + e.why);
    return e.number;
  }

  ConsoleLine("");
  ConsoleLine(tw::cp437(" ■ Thank you for using Tarnwick v1.6!"));
  ConsoleLine("");
  return 0;
}
