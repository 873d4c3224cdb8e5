// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tw::test {

// Ties a directory's lifetime to the object's. File joins a name to its path, and the text calls
// carry the same bytes as the vector ones.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  // A copy would share path_, and the first one destroyed would delete the other's directory.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

  void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
  void Write(const std::string& name, const std::string& bytes) const;
  std::vector<std::uint8_t> Read(const std::string& name) const;
  std::string ReadText(const std::string& name) const;
  bool Has(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace tw::test
