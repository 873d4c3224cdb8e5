// POSIX files behind the DOS-style operations, every one through the safe-open rules
// (safe_file.h). errno maps onto the DOS run-time numbers; a refusal's sentence goes with
// the error.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/exit.h"
#include "platform/safe_file.h"

namespace tw {

namespace {

// Maps errno to a DOS number; the caller's fallback covers values not listed, so the same unknown
// error can read as "not found" for a read and "access denied" for an append.
int DosNumber(int err, int fallback) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:
    case EAGAIN:
    case ENXIO: return kAccessDenied;
    default: return fallback;
  }
}

[[noreturn]] void Fail(int number, std::string_view name) {
  throw RuntimeError{number, std::string(name)};
}

[[noreturn]] void Refuse(const safe_file::Status& st, int fallback, std::string_view name) {
  // A failed write is reported as 101 whatever errno says; otherwise errno decides.
  throw RuntimeError{st.writeFailed ? kDiskWriteError : DosNumber(st.err, fallback),
                     std::string(name), st.why};
}

}  // namespace

// Scans the directory on every call, so a file created or renamed meanwhile is found under its
// present spelling.
[[gnu::hot]] std::string Files::PathOf(std::string_view name) const {
  const std::string wanted(name);
  if (DIR* d = ::opendir(dir_.c_str())) {
    std::string found;
    while (dirent* e = ::readdir(d)) {
      if (::strcasecmp(e->d_name, wanted.c_str()) == 0) {
        // Without an exact match the last case-insensitive one read stays, so the choice among
        // such names follows directory order.
        found = e->d_name;
        if (found == wanted) break;  // an exact match wins over a case-insensitive one
      }
    }
    ::closedir(d);
    if (!found.empty()) return dir_ + "/" + found;
  }
  // Also reached when the directory cannot be opened; the later file operation then reports the
  // error.
  return dir_ + "/" + wanted;
}

[[gnu::hot]] safe_file::Place Files::PlaceOf(std::string_view name) const {
  const std::string path = PathOf(name);
  // PathOf puts dir_ and one slash in front, so skipping size + 1 leaves the entry's name:
  // "./NEWS.TXT" with "." is cut at 2. The name as asked for goes along as the third field.
  return {dir_, path.substr(dir_.size() + 1), std::string(name)};
}

[[gnu::hot]] bool Files::Exists(std::string_view name, std::string* why) const {
  // A directory of the name is no file, as it was none on DOS; nor is anything the rules
  // refuse (said in *why).
  return safe_file::IsReadableFile(PlaceOf(name), why);
}

std::vector<std::uint8_t> Files::ReadRecord(std::string_view name, std::size_t size) const {
  std::string bytes;
  const safe_file::Status st = safe_file::ReadHead(PlaceOf(name), size, &bytes);
  if (!st.Ok()) Refuse(st, kFileNotFound, name);
  // The read itself succeeded here, but a file of 90 bytes for a 100-byte record is still error
  // 100.
  if (bytes.size() < size) Fail(kDiskReadError, name);
  return {bytes.begin(), bytes.end()};
}

void Files::ReplaceAtomically(std::string_view name,
                              const std::vector<std::uint8_t>& bytes) const {
  const safe_file::Status st = safe_file::Replace(
      PlaceOf(name), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // A missing path still gives 2 or 3 through DosNumber; access denied is only the fallback.
  if (!st.Ok()) Refuse(st, kAccessDenied, name);
}

[[gnu::hot]] void Files::Append(std::string_view name, std::string_view bytes) const {
  const safe_file::Status st = safe_file::Append(PlaceOf(name), bytes);
  if (!st.Ok()) Refuse(st, kAccessDenied, name);
}

void Files::Erase(std::string_view name) const {
  const safe_file::Status st = safe_file::Erase(PlaceOf(name));
  if (!st.Ok()) Refuse(st, kFileNotFound, name);
}

std::vector<std::string> Files::Names() const {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir_.c_str());
  // An unreadable directory looks the same to the caller as an empty one.
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  return names;
}

std::string Files::FullDirectory() const {
  // With a null buffer realpath allocates the result, which has to be copied before it is freed;
  // on failure the directory is returned as configured.
  char* full = ::realpath(dir_.c_str(), nullptr);
  if (!full) return dir_;
  std::string out(full);
  std::free(full);
  return out;
}

}  // namespace tw
