// The SSH front door's host keys. Each file given is read under the project's safe-open rules
// (a link only when root or this user owns it) and must be private: owned by the user twmodem
// runs as, mode 600 or stricter, or it is refused. With none given, the key is
// ssh_host_ed25519_key in the key directory; the first start makes it there (Ed25519, mode
// 600, created exclusively: a name already taken by a link or a file is never written).
#pragma once

#include <libssh/libssh.h>

#include <string>
#include <vector>

namespace tw::twmodem {

inline constexpr char kDefaultHostKeyName[] = "ssh_host_ed25519_key";

class HostKeys {
 public:
  HostKeys() = default;
  ~HostKeys();
  HostKeys(const HostKeys&) = delete;
  HostKeys& operator=(const HostKeys&) = delete;

  // False with the reason; *refused is set when a rule refused a file (a sysop's mistake to
  // mend, not a passing fault).
  bool Load(const std::vector<std::string>& files, const std::string& keyDir,
            std::string* why, bool* refused);

  const std::vector<ssh_key>& Keys() const { return keys_; }
  // "ssh-ed25519 SHA256:..." for each key, to publish.
  const std::vector<std::string>& Fingerprints() const { return fingerprints_; }
  // Set when Load made a new key: its file.
  const std::string& Made() const { return made_; }

 private:
  bool Add(const std::string& dir, const std::string& name, const std::string& shown,
           std::string* why, bool* refused);

  std::vector<ssh_key> keys_;
  std::vector<std::string> fingerprints_;
  std::string made_;
};

// Where the key is made when no file is given: the state directory systemd gives the service
// ($STATE_DIRECTORY), else the port file's directory, else the current one.
std::string HostKeyDirectory(const std::string& portFile);

}  // namespace tw::twmodem
