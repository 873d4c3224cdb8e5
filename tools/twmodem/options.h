// The command line of twmodem.
#pragma once

#include <string>

#include "platform/help_version.h"
#include "tools/twmodem/dial_out.h"
#include "tools/twmodem/modem_host.h"

namespace tw::twmodem {

struct Options {
  HostOptions host;
  DialOutOptions dialOut;  // with a path: the modem dials out instead of answering
  bool quiet = false;
};

using ParseOutcome = OptionOutcome;

ParseOutcome ParseOptions(int argc, char** argv, Options& options, std::string* error);
const char* Usage();

}  // namespace tw::twmodem
