// POSIX files behind the DOS-style operations. errno maps onto the DOS run-time numbers.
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

// The directory part of a path ("." for a bare name).
std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a chain of links ends at (the path itself when it is no link). A link's relative
// target counts from the link's own directory. A dangling link ends at the missing file it
// names, which writing then creates; a loop ends after as many steps as the system allows.
std::string FollowLinks(std::string path) {
  for (int step = 0; step < 40; ++step) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string to(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
    if (n <= 0) break;
    to.resize(static_cast<std::size_t>(n));
    path = to.front() == '/' ? to : DirectoryOf(path) + "/" + to;
  }
  return path;
}

// The old way, for a file whose directory takes no temporary file: the bytes written over
// the file and the file cut to their length. Writing before cutting means the file is never
// seen empty; a crash mid-write can leave it part-written, which is why this is the fallback.
// Something other than a plain file (a device a link names) is only written to: it has no
// length to cut, and nothing may be renamed over it.
void RewriteInPlace(const std::string& path, std::string_view name,
                    const std::vector<std::uint8_t>& bytes, bool plainFile) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) Fail(DosNumber(errno, kAccessDenied), name);
  const bool ok = WriteAll(fd, bytes.data(), bytes.size()) &&
                  (!plainFile || (::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 &&
                                  ::fsync(fd) == 0));
  if (::close(fd) != 0 || !ok) Fail(kDiskWriteError, name);
}

// How the replace through a temporary file went: err 0 when it is done, else the errno of
// the step that failed, the temporary file removed again.
struct TemporaryOutcome {
  enum Step { kCreate, kWrite, kRename } step;
  int err;
};

// The new file written beside the target, given the old one's owner, group and mode, flushed
// and renamed over the target.
TemporaryOutcome ReplaceThroughTemporary(const std::string& target, const struct stat* old,
                                         const std::vector<std::uint8_t>& bytes) {
  const std::string temp = target + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return {TemporaryOutcome::kCreate, errno};
  // The new file is kept as the old one was: its owner and group where this process may
  // give them (a member of the file's group may give at least the group), then its mode,
  // which a change of owner would otherwise clear of its set-id bits.
  if (old) {
    if (::fchown(fd, old->st_uid, old->st_gid) != 0) {
      [[maybe_unused]] const int groupOnly = ::fchown(fd, static_cast<uid_t>(-1), old->st_gid);
    }
    [[maybe_unused]] const int mode = ::fchmod(fd, old->st_mode & 07777);
  }
  bool ok = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  int err = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return {TemporaryOutcome::kWrite, err};
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    err = errno;
    ::unlink(temp.c_str());
    return {TemporaryOutcome::kRename, err};
  }
  // The rename itself reaches the disk with the directory.
  if (const int dfd = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {TemporaryOutcome::kCreate, 0};
}

// The failures that say the directory takes no new file beside the old one, though the old
// one may still be written: no right to add a name, a sticky directory that keeps another
// user's file from being renamed over, no room for a second copy. The old plain rewrite
// saved such a file, so the replace falls back to it rather than not saving at all.
bool TakesNoNewFile(int err) {
  return err == EACCES || err == EPERM || err == ENOSPC || err == EDQUOT;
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
  // A directory opens for reading on Linux, but no record can be read from it: it is no
  // file, as it was none on DOS.
  struct stat st{};
  const bool file = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  return file;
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
  // A link stands for the file it names: that file is replaced, in its own directory, and
  // the link stays as the sysop made it.
  const std::string target = FollowLinks(PathOf(name));
  struct stat old{};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) Fail(kAccessDenied, name);
  // Creating the file must fail as the plain rewrite would (a read-only file or directory).
  if (exists && ::access(target.c_str(), W_OK) != 0) Fail(kAccessDenied, name);
  if (exists && !S_ISREG(old.st_mode)) {
    RewriteInPlace(target, name, bytes, false);
    return;
  }
  const TemporaryOutcome out = ReplaceThroughTemporary(target, exists ? &old : nullptr, bytes);
  if (out.err == 0) return;
  if (exists && TakesNoNewFile(out.err)) {
    RewriteInPlace(target, name, bytes, true);
    return;
  }
  switch (out.step) {
    case TemporaryOutcome::kCreate: Fail(DosNumber(out.err, kAccessDenied), name);
    case TemporaryOutcome::kWrite: Fail(kDiskWriteError, name);
    case TemporaryOutcome::kRename: Fail(DosNumber(out.err, kDiskWriteError), name);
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
  // The file a link names goes, the link stays: the next write through it makes the file
  // again where the sysop put it.
  if (::unlink(FollowLinks(PathOf(name)).c_str()) != 0)
    Fail(DosNumber(errno, kFileNotFound), name);
}

std::vector<std::string> Files::Names() const {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir_.c_str());
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  return names;
}

std::string Files::FullDirectory() const {
  char* full = ::realpath(dir_.c_str(), nullptr);
  if (!full) return dir_;
  std::string out(full);
  std::free(full);
  return out;
}

}  // namespace tw
