// twmodem: a virtual Hayes modem for one line of the switch. It serves ./COMn as an RFC 2217
// unix socket and takes callers over loopback TCP and scripted calls from standard input.
#include <cstdio>
#include <string>

#include "tools/twmodem/dial_out.h"
#include "tools/twmodem/log.h"
#include "tools/twmodem/modem_host.h"
#include "tools/twmodem/options.h"
#include "tarnwick_version.h"

int main(int argc, char** argv) {
  using namespace tw::twmodem;
  Options options;
  std::string error;
  switch (ParseOptions(argc, argv, options, &error)) {
    case ParseOutcome::Help:
      std::fputs(Usage(), stdout);
      return 0;
    case ParseOutcome::Version:
      std::printf("twmodem %s\n", tw::kTarnwickVersion);
      return 0;
    case ParseOutcome::Error:
      std::fprintf(stderr, "twmodem: %s\n%s", error.c_str(), Usage());
      return 2;
    case ParseOutcome::Run:
      break;
  }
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
    return 1;
  }
  host.Run();
  return 0;
}
