// Where a dialled number goes. The DTE dials either an address ("ATDT127.0.0.1:2323",
// "ATDlocalhost", port 23 when none is given) or a number the phonebook lists. Numbers are
// compared by their digits alone, so "000-0-2" in a mailer's nodelist, "00002" and
// "0 00 02" are one number. The phonebook is a text file, one entry a line:
//
//   # number   host:port
//   000-0-2    127.0.0.1:2323
//   5551234    [::1]:2324
//
// Blank lines and lines starting with '#' say nothing. The dial modifiers a DTE sends before
// or among the digits (T or P first, W, commas, '@', '!', ';' at the end) are no part of the
// number; a number nobody listed reaches nobody.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::twmodem {

struct DialTarget {
  std::string host;
  std::uint16_t port = 23;
};

// "host", "host:port", "[v6]" or "[v6]:port"; nothing for text that is no address.
std::optional<DialTarget> ParseDialTarget(std::string_view text);

class Phonebook {
 public:
  // False, with the file's line and why, when an entry cannot be read.
  bool Load(const std::string& path, std::string* why);
  bool Parse(std::string_view text, std::string* why);

  // The target of a dial string: a listed number, else the address it spells.
  std::optional<DialTarget> Resolve(std::string_view dialString) const;

 private:
  struct Entry {
    std::string digits;
    DialTarget target;
  };
  std::vector<Entry> entries_;
};

}  // namespace tw::twmodem
