/*
 * Reads the list of SSH users into a map from name to password hash, and checks a password against
 * one such hash. Load reads the file and leaves the text to Parse, which stops at the first bad
 * line. HashOf then finds the hash that PasswordMatches takes as want.
 */
#include "tools/twmodem/ssh_users.h"

#include <crypt.h>

#include <cstring>
#include <sstream>

#include "platform/safe_file.h"

namespace tw::twmodem {

namespace {

constexpr std::size_t kUsersFileLimit = 1024 * 1024;

}  // namespace

bool SshUsers::Load(const std::string& path, std::string* why, bool* refused) {
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string text;
  const safe_file::Status s = safe_file::ReadHead({dir, name, path}, kUsersFileLimit, &text);
  if (!s.Ok()) {
    *refused = !s.why.empty();
    *why = !s.why.empty() ? s.why : path + ": " + std::strerror(s.err);
    return false;
  }
  *refused = true;  // a file that does not parse is the sysop's to mend
  // refused has a meaning only when this returns false, since it stays true after a good parse.
  return Parse(text, path, why);
}

bool SshUsers::Parse(const std::string& text, const std::string& shown, std::string* why) {
  std::istringstream lines(text);
  std::string line;
  // Blank and comment lines are counted too, so the number in a message is the one an editor
  // shows.
  for (unsigned number = 1; std::getline(lines, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string user, hash, extra;
    if (!(words >> user) || user[0] == '#') continue;
    const std::string at = shown + " line " + std::to_string(number);
    // Exactly two words are accepted: a missing hash and a third word are both errors.
    if (!(words >> hash) || (words >> extra)) {
      *why = at + ": want NAME HASH";
      return false;
    }
    // A hash crypt(3) cannot take (a '*' or '!' locked entry among them) would never
    // match: said now, not found out at the first caller.
    if (hash.size() < 13 || hash[0] == '*' || hash[0] == '!') {
      *why = at + ": '" + hash + "' is not a password hash (crypt(3), e.g. from mkpasswd)";
      return false;
    }
    // emplace leaves an existing entry alone and reports false, so a second line for a name can't
    // replace the first.
    if (!hashes_.emplace(user, hash).second) {
      *why = at + ": " + user + " is given twice";
      return false;
    }
  }
  if (hashes_.empty()) {
    *why = shown + ": no users: every caller would be refused";
    return false;
  }
  return true;
}

const std::string* SshUsers::HashOf(const std::string& name) const {
  const auto it = hashes_.find(name);
  return it == hashes_.end() ? nullptr : &it->second;
}

bool PasswordMatches(const std::string& password, const std::string& want, crypt_data* work) {
  // The stored hash doubles as the setting: crypt_rn takes the method and salt from its start and
  // ignores the rest.
  const char* got = crypt_rn(password.c_str(), want.c_str(), work, sizeof(crypt_data));
  if (!got || got[0] == '*') return false;
  // Equal lengths keep got[i] within bounds in the loop below.
  if (std::strlen(got) != want.size()) return false;
  unsigned char diff = 0;  // the whole hash is compared, whatever byte differs first
  for (std::size_t i = 0; i < want.size(); ++i)
    diff |= static_cast<unsigned char>(got[i] ^ want[i]);
  // Differences pile up by OR: 'a' against 'b' gives 0x61 ^ 0x62 = 0x03, and no later byte can
  // clear it.
  return diff == 0;
}

}  // namespace tw::twmodem
