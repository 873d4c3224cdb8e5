// POSIX files behind the DOS-style operations. errno maps onto the DOS run-time numbers.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/exit.h"

namespace tw {

namespace {

int DosNumber(int err, int fallback) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return kAccessDenied;
    default: return fallback;
  }
}

[[noreturn]] void Fail(int number, std::string_view name) {
  throw RuntimeError{number, std::string(name)};
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string Files::PathOf(std::string_view name) const {
  const std::string wanted(name);
  if (DIR* d = ::opendir(dir_.c_str())) {
    std::string found;
    while (dirent* e = ::readdir(d)) {
      if (::strcasecmp(e->d_name, wanted.c_str()) == 0) {
        found = e->d_name;
        if (found == wanted) break;  // an exact match wins over a case-insensitive one
      }
    }
    ::closedir(d);
    if (!found.empty()) return dir_ + "/" + found;
  }
  return dir_ + "/" + wanted;
}

bool Files::Exists(std::string_view name) const {
  const int fd = ::open(PathOf(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::vector<std::uint8_t> Files::ReadRecord(std::string_view name, std::size_t size) const {
  const int fd = ::open(PathOf(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(DosNumber(errno, kFileNotFound), name);
  std::vector<std::uint8_t> bytes(size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, bytes.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got < size) Fail(kDiskReadError, name);
  return bytes;
}

void Files::ReplaceAtomically(std::string_view name,
                              const std::vector<std::uint8_t>& bytes) const {
  const std::string target = PathOf(name);
  // Creating the file must fail as the plain rewrite would (a read-only file or directory).
  if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0)
    Fail(kAccessDenied, name);
  const std::string temp = target + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail(DosNumber(errno, kAccessDenied), name);
  const bool ok = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !ok) {
    ::unlink(temp.c_str());
    Fail(kDiskWriteError, name);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    Fail(DosNumber(err, kDiskWriteError), name);
  }
  // The rename itself reaches the disk with the directory.
  if (const int dfd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

void Files::Append(std::string_view name, std::string_view bytes) const {
  const int fd =
      ::open(PathOf(name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) Fail(DosNumber(errno, kAccessDenied), name);
  const bool ok = WriteAll(fd, bytes.data(), bytes.size());
  if (::close(fd) != 0 || !ok) Fail(kDiskWriteError, name);
}

void Files::Erase(std::string_view name) const {
  if (::unlink(PathOf(name).c_str()) != 0) Fail(DosNumber(errno, kFileNotFound), name);
}

}  // namespace tw
