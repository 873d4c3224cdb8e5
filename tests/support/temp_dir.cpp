/*
 * Makes a uniquely named directory, moves whole files in and out of it as raw bytes, and deletes
 * the tree at the end.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tw::test {

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "tarnwick-test-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and path_ can be set
  // only afterwards.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  // With an error_code, a failed removal is ignored instead of throwing out of the destructor,
  // which would end the program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
  std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  Write(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::vector<std::uint8_t> TempDir::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  // A file that cannot be opened gives an empty vector; Has tells it from an empty file.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string TempDir::ReadText(const std::string& name) const {
  const auto b = Read(name);
  return std::string(b.begin(), b.end());
}

bool TempDir::Has(const std::string& name) const {
  return std::filesystem::exists(File(name));
}

}  // namespace tw::test
