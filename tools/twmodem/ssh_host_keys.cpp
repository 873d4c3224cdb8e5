/*
 * Gathers the SSH host keys and makes one when no file is configured. Load sends each given file
 * through Add, which reads, imports and fingerprints it. With no files, Load looks for the default
 * name, writes a fresh key there if it is missing, and then goes through Add as well, so every key
 * kept has passed the same checks. The key handles belong to the object until its destructor frees
 * them.
 */
#include "tools/twmodem/ssh_host_keys.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/safe_file.h"

namespace tw::twmodem {

namespace {

constexpr std::size_t kKeyFileLimit = 64 * 1024;

// "/etc/ssh/key" gives "/etc/ssh" and "key", "/key" gives "/" and "key", and a bare "key" gives
// "." and "key".
void SplitPath(const std::string& path, std::string* dir, std::string* name) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    *dir = ".";
    *name = path;
  } else {
    *dir = slash == 0 ? "/" : path.substr(0, slash);
    *name = path.substr(slash + 1);
  }
}

std::string Fingerprint(ssh_key key) {
  unsigned char* hash = nullptr;
  std::size_t length = 0;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != 0) return "?";
  char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
  ssh_clean_pubkey_hash(&hash);
  std::string out = std::string(ssh_key_type_to_char(ssh_key_type(key))) + " " +
                    (text ? text : "?");
  ssh_string_free_char(text);
  return out;
}

// A fresh Ed25519 key in OpenSSH's private key format.
bool MakeKey(std::string* text, std::string* why) {
  ssh_key key = nullptr;
  if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK) {
    *why = "cannot make an Ed25519 key";
    return false;
  }
  char* b64 = nullptr;
  const int rc = ssh_pki_export_privkey_base64(key, nullptr, nullptr, nullptr, &b64);
  // Freed before the result is looked at, so the failure path releases it too.
  ssh_key_free(key);
  if (rc != SSH_OK || !b64) {
    *why = "cannot write out the new key";
    return false;
  }
  *text = b64;
  // The library's copy of the private key is wiped before it goes back to the heap; Load wipes the
  // other copy once it is written.
  std::memset(b64, 0, std::strlen(b64));
  ssh_string_free_char(b64);
  return true;
}

}  // namespace

HostKeys::~HostKeys() {
  for (ssh_key key : keys_) ssh_key_free(key);
}

std::string HostKeyDirectory(const std::string& portFile) {
  if (const char* state = std::getenv("STATE_DIRECTORY"); state && *state) {
    const std::string dirs = state;  // systemd gives a list when there are several
    // Without a colon, find gives npos and substr keeps the whole string; "/var/lib/a:/var/lib/b"
    // gives "/var/lib/a".
    return dirs.substr(0, dirs.find(':'));
  }
  if (!portFile.empty()) {
    std::string dir, name;
    SplitPath(portFile, &dir, &name);
    return dir;
  }
  return ".";
}

bool HostKeys::Add(const std::string& dir, const std::string& name, const std::string& shown,
                   std::string* why, bool* refused) {
  std::string text;
  const safe_file::Status s = safe_file::ReadPrivate({dir, name, shown}, kKeyFileLimit, &text);
  // A filled-in s.why means a rule refused the file; when it is empty, the failure is a plain
  // system error told by s.err.
  if (!s.Ok()) {
    *refused = !s.why.empty();
    *why = !s.why.empty() ? s.why : shown + ": " + std::strerror(s.err);
    return false;
  }
  ssh_key key = nullptr;
  const int rc = ssh_pki_import_privkey_base64(text.c_str(), nullptr, nullptr, nullptr, &key);
  std::fill(text.begin(), text.end(), '\0');
  if (rc != SSH_OK) {
    *refused = true;
    *why = shown + ": not a private key without a passphrase";
    return false;
  }
  // From here keys_ owns the handle. The fingerprint is pushed with it, so both lists share one
  // index.
  keys_.push_back(key);
  fingerprints_.push_back(Fingerprint(key));
  return true;
}

bool HostKeys::Load(const std::vector<std::string>& files, const std::string& keyDir,
                    std::string* why, bool* refused) {
  *refused = false;
  for (const std::string& file : files) {
    std::string dir, name;
    SplitPath(file, &dir, &name);
    if (!Add(dir, name, file, why, refused)) return false;
  }
  if (!files.empty()) return true;
  const std::string shown = (keyDir == "." ? std::string() : keyDir + "/") + kDefaultHostKeyName;
  const safe_file::Place place{keyDir, kDefaultHostKeyName, shown};
  // Emptied first because the test below reads it: still empty means no readable file was found,
  // not that one was refused.
  why->clear();
  if (!safe_file::IsReadableFile(place, why)) {
    if (!why->empty()) {  // refused by the rules: a link nobody trusted, not a file
      *refused = true;
      return false;
    }
    std::string text;
    if (!MakeKey(&text, why)) return false;
    const safe_file::Status made = safe_file::CreatePrivate(place, text);
    std::fill(text.begin(), text.end(), '\0');
    // EEXIST: something stands there that is not a readable file; reading it says what.
    if (!made.Ok() && made.err != EEXIST) {
      *why = shown + ": cannot make the host key: " +
             (made.why.empty() ? std::strerror(made.err) : made.why);
      return false;
    }
    if (made.Ok()) made_ = shown;
  }
  // A key just made is read back from disk like any other, and after EEXIST this read gives the
  // reason for a failure.
  return Add(keyDir, kDefaultHostKeyName, shown, why, refused);
}

}  // namespace tw::twmodem
