// The virtual modem's phonebook and the addresses a DTE dials, from any text. A phonebook
// either loads or says why; a dial string resolves to an address with a host, or to
// nothing; and an address that parses, written out again, parses to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/twmodem/phonebook.h"

namespace {

using namespace tw::twmodem;

void Expect(bool ok) {
  if (!ok) std::abort();
}

void ExpectRoundTrip(const DialTarget& t) {
  Expect(!t.host.empty());
  const bool v6 = t.host.find(':') != std::string::npos;
  const std::string text = (v6 ? "[" + t.host + "]" : t.host) + ":" + std::to_string(t.port);
  const auto again = ParseDialTarget(text);
  Expect(again && again->host == t.host && again->port == t.port);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte splits the rest: a phonebook, then a dial string.
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t cut = std::min<std::size_t>(rest.size(), data[0] * 4);
  const std::string_view book = rest.substr(0, cut), dialled = rest.substr(cut);

  if (const auto target = ParseDialTarget(dialled)) ExpectRoundTrip(*target);
  Phonebook phonebook;
  std::string why;
  if (!phonebook.Parse(book, &why)) {
    Expect(!why.empty());
    return 0;
  }
  if (const auto target = phonebook.Resolve(dialled)) ExpectRoundTrip(*target);
  return 0;
}
