// --help and --version for the programs that have no option parser of their own to carry
// them. Answered before a program touches its terminal, a port, the speaker or a file, so a
// user (or a packaging check) can ask any program what it is without side effects. Either
// wins wherever it stands among the arguments, as in tarnwick's own option table.
#pragma once

#include <cstdio>
#include <cstring>

#include "tarnwick_version.h"

namespace tw {

// True when argv asks for --help (-h) or --version (-V): the usage text or "PROGRAM VERSION"
// is on standard output and the program is to end with exit code 0.
inline bool AnswerHelpOrVersion(int argc, char** argv, const char* program, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(usage, stdout);
      return true;
    }
    if (!std::strcmp(argv[i], "--version") || !std::strcmp(argv[i], "-V")) {
      std::printf("%s %s\n", program, kTarnwickVersion);
      return true;
    }
  }
  return false;
}

}  // namespace tw
