// The closed door's list of SSH users: one "NAME HASH" a line, HASH in any format crypt(3)
// knows ($y$ yescrypt, $6$ SHA-512, ...); blank lines and lines starting with # are skipped.
// A name not in the list costs no hash: it is refused at once. The hash itself is checked by
// PasswordMatches, on a thread of its own (password_checks.h).
#pragma once

#include <string>
#include <unordered_map>

struct crypt_data;

namespace tw::twmodem {

class SshUsers {
 public:
  // False with the reason (the line at fault) when the file cannot be read or parsed.
  bool Load(const std::string& path, std::string* why, bool* refused);
  // Parses the text itself; shown names it in the reason.
  bool Parse(const std::string& text, const std::string& shown, std::string* why);
  // The name's hash; null for a name not in the list.
  const std::string* HashOf(const std::string& name) const;
  std::size_t Size() const { return hashes_.size(); }

 private:
  std::unordered_map<std::string, std::string> hashes_;
};

// Whether password hashes to hash, work being crypt_rn's scratch (one a thread).
bool PasswordMatches(const std::string& password, const std::string& hash, crypt_data* work);

}  // namespace tw::twmodem
