// What every program does once its command line is read: run, or answer --help, --version or
// a bad option and end. The answers come before a program touches its terminal, a port, the
// speaker or a file, so a user (or a packaging check) can ask any program what it is without
// side effects. The option reader (option_reader.h) finds what was asked; the answering is
// done here alone, so that the programs print and end alike.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "tarnwick_version.h"

namespace tw {

enum class OptionOutcome { Run, Help, Version, Error };

// How one program answers.
struct ProgramAnswers {
  const char* name;       // "twline": the version line's first word and the errors' prefix
  const char* usage;      // the --help text
  int badOptionCode;      // the exit code of a bad command line
  // A line "Try 'twline --help' for more." follows the error's. The usage itself is not
  // shown again: forty lines of it would scroll the one line that says what was wrong
  // off the screen. The switch, whose errors are one line for its supervisor's log, says
  // nothing more.
  bool helpHintAfterError;
};

// Nothing for Run: the program goes on. Else the usage text or "PROGRAM VERSION" is on `out`
// (exit code 0), or "PROGRAM: ERROR" and the hint on `err` (the program's bad-option code),
// and the exit code is returned.
inline std::optional<int> AnswerOptions(OptionOutcome outcome, const ProgramAnswers& program,
                                        const std::string& error = {}, std::FILE* out = stdout,
                                        std::FILE* err = stderr) {
  switch (outcome) {
    case OptionOutcome::Run:
      return std::nullopt;
    case OptionOutcome::Help:
      std::fputs(program.usage, out);
      return 0;
    case OptionOutcome::Version:
      std::fprintf(out, "%s %s\n", program.name, kTarnwickVersion);
      return 0;
    case OptionOutcome::Error:
      std::fprintf(err, "%s: %s\n", program.name, error.c_str());
      if (program.helpHintAfterError) std::fprintf(err, "Try '%s --help' for more.\n", program.name);
      return program.badOptionCode;
  }
  return std::nullopt;
}

}  // namespace tw
