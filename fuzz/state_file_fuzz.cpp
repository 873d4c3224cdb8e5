// TARNWICK.STA as twstatus and twline read it from a directory others may write: any text
// either parses or says why; a record that parses is written as a file that parses again,
// and from then on writing and reading change nothing (the same bytes, the same record).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/state_file.h"

namespace {

void Expect(bool ok) {
  if (!ok) std::abort();
}

bool Same(const tw::StateFileRecord& a, const tw::StateFileRecord& b) {
  return a.state == b.state && a.since == b.since && a.detail == b.detail &&
         a.speed == b.speed && a.mailer == b.mailer && a.pid == b.pid &&
         a.pidStart == b.pidStart && a.supervisor == b.supervisor &&
         a.supervisorStart == b.supervisorStart && a.line == b.line && a.lock == b.lock;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tw::StateFileRecord record;
  std::string why;
  if (!tw::ParseStateFile(text, &record, &why)) {
    Expect(!why.empty());
    return 0;
  }
  const std::string written = tw::EncodeStateFile(record);
  tw::StateFileRecord again;
  Expect(tw::ParseStateFile(written, &again, &why));
  const std::string rewritten = tw::EncodeStateFile(again);
  Expect(rewritten == written);
  tw::StateFileRecord third;
  Expect(tw::ParseStateFile(rewritten, &third, &why) && Same(again, third));
  return 0;
}
