// twmodem: a virtual Hayes modem for one line of the switch. It serves ./COMn as an RFC 2217
// unix socket and takes callers over loopback TCP and scripted calls from standard input.
#include <cstdio>
#include <string>

#include "tools/twmodem/dial_out.h"
#include "tools/twmodem/log.h"
#include "tools/twmodem/modem_host.h"
#include "tools/twmodem/options.h"

int main(int argc, char** argv) {
  using namespace tw::twmodem;
  Options options;
  std::string error;
  const tw::ProgramAnswers answers{"twmodem", Usage(), 2, true};
  if (const auto code = tw::AnswerOptions(ParseOptions(argc, argv, options, &error), answers, error))
    return *code;
  SetLogQuiet(options.quiet);
  if (!options.dialOut.path.empty()) {
    DialOutHost dialler(options.dialOut);
    if (!dialler.Start(&error)) {
      std::fprintf(stderr, "twmodem: %s\n", error.c_str());
      return 1;
    }
    dialler.Run();
    return 0;
  }
  ModemHost host(options.host);
  if (!host.Start(&error)) {
    std::fprintf(stderr, "twmodem: %s\n", error.c_str());
    return host.StartFailure();
  }
  host.Run();
  return 0;
}
