// The safe-open rules on Linux descriptors. A name is resolved by hand, one component at a
// time from the trusted directory, each opened O_PATH | O_NOFOLLOW and looked at with fstat
// before it is used: a link's owner is checked and its text read from that very descriptor
// (readlinkat with an empty name), a directory's descriptor becomes the base of the next
// step. What the walk ends at is a directory descriptor and a plain name in it, so every
// later open, create, rename and unlink is relative to the directory that was checked.
#include "platform/safe_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <deque>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::safe_file {

namespace {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      Reset();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Closes and reports the close's own failure (a write-back error surfaces there).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_ = -1;
};

constexpr int kMaxLinks = 40;  // as the kernel allows

Status Errno(int err) { return Status{err, {}, false}; }
Status Refused(int err, std::string why) { return Status{err, std::move(why), false}; }
Status WriteError(int err) { return Status{err ? err : EIO, {}, true}; }

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "not a regular file";
}

Status NotRegular(const Place& p, mode_t mode) {
  return Refused(S_ISDIR(mode) ? EISDIR : EACCES,
                 p.shown + " is " + KindOf(mode) + ", not a regular file; not used");
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string& ProgramDescription() {
  static std::string described =
      std::string("this program (") + program_invocation_short_name + ")";
  return described;
}

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The path a directory descriptor stands for, as the kernel knows it: for a sentence only.
std::string PathOf(int dir) {
  std::string path(PATH_MAX, '\0');
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(dir)).c_str(), path.data(),
                               path.size());
  if (n <= 0) return "its directory";
  path.resize(static_cast<std::size_t>(n));
  return path;
}

// Whether a name in the directory stays where its owner put it: only root, the running user
// and the directory's owner may rename a name in a directory no one else may write, and in a
// sticky one only a name's owner, the directory's and root. In a directory of another user's,
// or in one others may write without the sticky bit, a name can have been moved there from
// another (root's own link to a file outside, renamed to the name of a record). Empty when it
// stays, else the directory and why, for a sentence.
std::string Movable(int dir, std::string* remedy) {
  struct stat ds{};
  if (::fstat(dir, &ds) != 0) return {};
  if (!IsTrustedOwner(ds.st_uid)) {
    *remedy = "keep links out of it";
    return PathOf(dir) + ", a directory of " + UserName(ds.st_uid) +
           ", who may move any name in it";
  }
  if ((ds.st_mode & (S_IWGRP | S_IWOTH)) && !(ds.st_mode & S_ISVTX)) {
    *remedy = "set it with chmod +t, or keep links out of it";
    return PathOf(dir) + ", which others may write (mode " + Octal(ds.st_mode) +
           ") and which has no sticky bit";
  }
  return {};
}

// A link is followed only where it stays; empty when it may be, else the reason.
std::string LinkPlaceRefusal(const Place& p, int dir, bool last) {
  std::string remedy;
  const std::string where = Movable(dir, &remedy);
  if (where.empty()) return {};
  return p.shown + (last ? " is a link in " : " leads through a link in ") + where +
         "; not followed (" + remedy + ")";
}

// Access denied, said with whose the file is: "owned by root, mode 0644; the switch runs as
// tarnwick". For a file not yet there, what was denied is its directory.
Status Denied(int err, const struct stat& of, bool directory) {
  return Refused(err, std::string(directory ? "its directory is " : "") + "owned by " +
                          UserName(of.st_uid) + ", mode " + Octal(of.st_mode) + "; " +
                          ProgramRunsAs());
}

bool IsDenial(int err) { return err == EACCES || err == EPERM; }

// A new file is made the directory's owner's when root makes it in a directory of another
// user's: the records of a node stay that user's, so a switch run once as root by hand
// leaves nothing the service's user cannot write. Set on the open descriptor, never a name.
void GiveToDirectoryOwner(int dir, int fd) {
  if (::geteuid() != 0) return;
  struct stat ds{};
  if (::fstat(dir, &ds) != 0 || ds.st_uid == 0) return;
  [[maybe_unused]] const int given = ::fchown(fd, ds.st_uid, ds.st_gid);
}

// A file of more than one name may be another user's file under one of them (a hard link
// made where the kernel lets anyone link anything): it is not written in place.
Status MoreThanOneName(const Place& p, const struct stat& st, const char* what) {
  return Refused(EACCES, p.shown + " has " + std::to_string(st.st_nlink) +
                             " hard links; not " + what +
                             " (another of its names may be another user's file)");
}

// Where a name leads: the directory it ends in and its name there, with the file's stat
// when it exists.
struct Resolved {
  Fd dir;
  std::string leaf;
  bool exists = false;
  struct stat st{};
};

[[gnu::hot]] std::deque<std::string> Components(const std::string& path) {
  std::deque<std::string> out;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > at) out.push_back(path.substr(at, end - at));
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return out;
}

[[gnu::hot]] Status Resolve(const Place& p, Resolved* out) {
  Fd dir(::open(p.dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir.Valid()) return Errno(errno);
  std::deque<std::string> pending = Components(p.name);
  if (pending.empty()) return Errno(EISDIR);
  const uid_t me = ::geteuid();
  int links = 0;
  while (!pending.empty()) {
    const std::string part = pending.front();
    pending.pop_front();
    if (part == "." && !pending.empty()) continue;
    const bool last = pending.empty();
    Fd fd(::openat(dir.Get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid()) {
      if (errno == ENOENT && last) {
        out->dir = std::move(dir);
        out->leaf = part;
        out->exists = false;
        return {};
      }
      return Errno(errno);
    }
    struct stat st{};
    if (::fstat(fd.Get(), &st) != 0) return Errno(errno);
    if (S_ISLNK(st.st_mode)) {
      if (st.st_uid != 0 && st.st_uid != me) {
        const std::string what = links == 0 && last ? " is a link" : " leads through a link";
        return Refused(EACCES, p.shown + what + " owned by uid " + std::to_string(st.st_uid) +
                                   "; not followed");
      }
      if (std::string why = LinkPlaceRefusal(p, dir.Get(), links == 0 && last); !why.empty())
        return Refused(EACCES, std::move(why));
      if (++links > kMaxLinks) return Errno(ELOOP);
      std::string to(PATH_MAX, '\0');
      const ssize_t n = ::readlinkat(fd.Get(), "", to.data(), to.size());
      if (n <= 0) return Errno(n < 0 ? errno : ENOENT);
      to.resize(static_cast<std::size_t>(n));
      std::deque<std::string> next = Components(to);
      if (next.empty()) return Errno(ENOENT);
      pending.insert(pending.begin(), next.begin(), next.end());
      if (to.front() == '/') {
        dir = Fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!dir.Valid()) return Errno(errno);
      }
      continue;
    }
    if (last) {
      out->dir = std::move(dir);
      out->leaf = part;
      out->exists = true;
      out->st = st;
      return {};
    }
    if (!S_ISDIR(st.st_mode)) return Errno(ENOTDIR);
    dir = std::move(fd);
  }
  return Errno(ENOENT);
}

// Opens the resolved file itself: never through a link, never waiting, and only when it is
// still the file the walk looked at.
Status OpenResolved(const Resolved& r, int flags, Fd* fd, struct stat* st) {
  Fd opened(::openat(r.dir.Get(), r.leaf.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                     0644));
  if (!opened.Valid()) {
    const int err = errno;
    if (!IsDenial(err)) return Errno(err);
    if (r.exists) return Denied(err, r.st, false);
    struct stat ds{};
    return ::fstat(r.dir.Get(), &ds) == 0 ? Denied(err, ds, true) : Errno(err);
  }
  if (::fstat(opened.Get(), st) != 0) return Errno(errno);
  if (r.exists && !SameFile(*st, r.st)) return Errno(EAGAIN);  // swapped under the walk
  *fd = std::move(opened);
  return {};
}

Status OpenToRead(const Place& p, Fd* fd, struct stat* st) {
  Resolved r;
  if (Status s = Resolve(p, &r); !s.Ok()) return s;
  if (!r.exists) return Errno(ENOENT);
  if (!S_ISREG(r.st.st_mode)) return NotRegular(p, r.st.st_mode);
  if (Status s = OpenResolved(r, O_RDONLY, fd, st); !s.Ok()) return s;
  if (!S_ISREG(st->st_mode)) return NotRegular(p, st->st_mode);
  return {};
}

bool WriteAll(int fd, const char* data, std::size_t size, int* err) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return false;
    }
    if (n == 0) {
      *err = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads up to `limit` bytes from the descriptor's position.
Status ReadUpTo(int fd, std::size_t limit, std::string* bytes) {
  bytes->assign(limit, '\0');
  std::size_t got = 0;
  while (got < limit) {
    const ssize_t n = ::read(fd, bytes->data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      bytes->clear();
      return Errno(err);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes->resize(got);
  return {};
}

constexpr char kSuffixChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 6;

std::string FreshSuffix() {
  constexpr std::string_view kChars = kSuffixChars;
  // Drawn afresh each time: a process forked from this one must not walk the same names.
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, kChars.size() - 1);
  std::string s(kSuffixLength, 'X');
  for (char& c : s) c = kChars[pick(random)];
  return s;
}

bool IsTemporaryName(const char* name, const std::string& leaf) {
  const std::string_view n(name);
  if (n.size() != leaf.size() + 1 + kSuffixLength || n.substr(0, leaf.size()) != leaf ||
      n[leaf.size()] != '.')
    return false;
  for (const char c : n.substr(leaf.size() + 1))
    if (std::string_view(kSuffixChars).find(c) == std::string_view::npos) return false;
  return true;
}

// A writer holds an exclusive flock on its temporary until the rename is done, so one that
// can be locked belongs to a writer that died (killed mid-save): it is removed, and killed
// writers leave nothing to pile up. Only this user's regular files are touched; anything
// else of the pattern is not the system's and stays.
void RemoveStaleTemporaries(int dir, const std::string& leaf) {
  const int listFd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* list = ::fdopendir(listFd);
  if (!list) {
    ::close(listFd);
    return;
  }
  const uid_t me = ::geteuid();
  while (const dirent* e = ::readdir(list)) {
    if (!IsTemporaryName(e->d_name, leaf)) continue;
    Fd f(::openat(listFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st{};
    if (!f.Valid() || ::fstat(f.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me)
      continue;
    if (::flock(f.Get(), LOCK_EX | LOCK_NB) == 0) ::unlinkat(listFd, e->d_name, 0);
  }
  ::closedir(list);
}

// A new file beside the target under a name nobody had: made exclusively, so a planted name
// makes the attempt fail (and another name is tried), never redirects it. It is locked
// before use; one a cleaner removed in the moment before is given up for another.
Fd CreateTemporary(int dir, const std::string& leaf, std::string* name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = leaf + "." + FreshSuffix();
    Fd fd(::openat(dir, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   0600));
    if (!fd.Valid()) {
      if (errno == EEXIST) continue;
      return fd;
    }
    struct stat st{};
    if (::flock(fd.Get(), LOCK_EX) == 0 && ::fstat(fd.Get(), &st) == 0 && st.st_nlink > 0)
      return fd;
  }
  errno = EEXIST;
  return Fd();
}

void SyncDirectory(int dir) {
  Fd d(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.Valid()) ::fsync(d.Get());
}

// How the replace through a temporary went; the temporary is gone again whatever failed.
enum class Step { kDone, kCreate, kWrite, kRename };
struct TemporaryOutcome {
  Step step;
  int err;
};

TemporaryOutcome ReplaceThroughTemporary(const Resolved& r, std::string_view bytes) {
  RemoveStaleTemporaries(r.dir.Get(), r.leaf);
  std::string temp;
  Fd fd = CreateTemporary(r.dir.Get(), r.leaf, &temp);
  if (!fd.Valid()) return {Step::kCreate, errno};
  // The new file is kept as the old one was: its owner and group where this process may
  // give them (a member of the file's group may give at least the group), then its mode,
  // which a change of owner would otherwise clear of its set-id bits.
  if (r.exists) {
    if (::fchown(fd.Get(), r.st.st_uid, r.st.st_gid) != 0) {
      [[maybe_unused]] const int groupOnly =
          ::fchown(fd.Get(), static_cast<uid_t>(-1), r.st.st_gid);
    }
    [[maybe_unused]] const int mode = ::fchmod(fd.Get(), r.st.st_mode & 07777);
  } else {
    GiveToDirectoryOwner(r.dir.Get(), fd.Get());
    const mode_t mask = ::umask(0);
    ::umask(mask);
    [[maybe_unused]] const int mode = ::fchmod(fd.Get(), 0666 & ~mask);
  }
  int err = 0;
  bool ok = WriteAll(fd.Get(), bytes.data(), bytes.size(), &err);
  if (ok && ::fsync(fd.Get()) != 0) ok = false, err = errno;
  if (!ok) {
    ::unlinkat(r.dir.Get(), temp.c_str(), 0);
    return {Step::kWrite, err};
  }
  // The lock is held (the descriptor open) through the rename: until then the temporary
  // is a live writer's.
  if (::renameat(r.dir.Get(), temp.c_str(), r.dir.Get(), r.leaf.c_str()) != 0) {
    err = errno;
    ::unlinkat(r.dir.Get(), temp.c_str(), 0);
    return {Step::kRename, err};
  }
  fd.Reset();
  SyncDirectory(r.dir.Get());  // the rename itself reaches the disk with the directory
  return {Step::kDone, 0};
}

// The failures that say the directory takes no new file beside the old one, though the old
// one may still be written: no right to add a name, a sticky directory that keeps another
// user's file from being renamed over, no room for a second copy.
bool TakesNoNewFile(int err) {
  return err == EACCES || err == EPERM || err == ENOSPC || err == EDQUOT;
}

// The bytes written over the file and the file cut to their length; the fallback for a
// directory that takes no temporary file. Writing before cutting means the file is never
// seen empty. The old bytes are kept first, and put back when the write fails, so a failed
// save leaves the old file whole. A character device is only written to: it has no length.
Status RewriteInPlace(const Place& p, const Resolved& r, std::string_view bytes) {
  Fd fd;
  struct stat st{};
  if (Status s = OpenResolved(r, S_ISREG(r.st.st_mode) ? O_RDWR : O_WRONLY, &fd, &st); !s.Ok())
    return s;
  if (S_ISREG(st.st_mode) && st.st_nlink > 1) return MoreThanOneName(p, st, "rewritten in place");
  int err = 0;
  if (!S_ISREG(st.st_mode)) {
    if (!WriteAll(fd.Get(), bytes.data(), bytes.size(), &err)) return WriteError(err);
    return fd.Close() ? Status{} : WriteError(errno);
  }
  std::string old;
  constexpr std::size_t kOldLimit = 1 << 20;  // records are far smaller
  if (static_cast<std::size_t>(st.st_size) <= kOldLimit) {
    if (Status s = ReadUpTo(fd.Get(), static_cast<std::size_t>(st.st_size), &old); !s.Ok())
      return s;
  }
  const bool ok = ::pwrite(fd.Get(), bytes.data(), bytes.size(), 0) ==
                      static_cast<ssize_t>(bytes.size()) &&
                  ::ftruncate(fd.Get(), static_cast<off_t>(bytes.size())) == 0 &&
                  ::fsync(fd.Get()) == 0;
  err = errno;
  if (!ok) {
    if (old.size() == static_cast<std::size_t>(st.st_size)) {
      [[maybe_unused]] const ssize_t back = ::pwrite(fd.Get(), old.data(), old.size(), 0);
      [[maybe_unused]] const int cut = ::ftruncate(fd.Get(), st.st_size);
    }
    return WriteError(err);
  }
  return fd.Close() ? Status{} : WriteError(errno);
}

}  // namespace

bool IsTrustedOwner(uid_t uid) { return uid == 0 || uid == ::geteuid(); }

std::string UserName(uid_t uid) {
  struct passwd entry{};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_name && *found->pw_name)
    return found->pw_name;
  return "uid " + std::to_string(uid);
}

std::string ProgramRunsAs() { return ProgramDescription() + " runs as " + UserName(::geteuid()); }

void SetProgramDescription(std::string described) {
  ProgramDescription() = std::move(described);
}

Found::~Found() {
  if (fd >= 0) ::close(fd);
}

Found& Found::operator=(Found&& o) noexcept {
  if (this != &o) {
    if (fd >= 0) ::close(fd);
    fd = std::exchange(o.fd, -1);
    st = o.st;
    movable = std::move(o.movable);
  }
  return *this;
}

Status Find(const Place& place, Found* out) {
  Resolved r;
  if (Status s = Resolve(place, &r); !s.Ok()) return s;
  if (!r.exists) return Errno(ENOENT);
  Fd fd(::openat(r.dir.Get(), r.leaf.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.Valid()) return Errno(errno);
  struct stat st{};
  if (::fstat(fd.Get(), &st) != 0) return Errno(errno);
  if (!SameFile(st, r.st)) return Errno(EAGAIN);  // swapped under the walk
  Found found;
  found.st = st;
  found.fd = fd.Release();
  std::string remedy;
  found.movable = Movable(r.dir.Get(), &remedy);
  *out = std::move(found);
  return {};
}

[[gnu::hot]] bool IsReadableFile(const Place& place, std::string* why) {
  Resolved r;
  const Status s = Resolve(place, &r);
  if (!s.Ok()) {
    if (why) *why = s.why;
    return false;
  }
  if (!r.exists) return false;
  if (!S_ISREG(r.st.st_mode)) {
    if (why && !S_ISDIR(r.st.st_mode)) *why = NotRegular(place, r.st.st_mode).why;
    return false;
  }
  return ::faccessat(r.dir.Get(), r.leaf.c_str(), R_OK, AT_EACCESS) == 0;
}

Status ReadHead(const Place& place, std::size_t limit, std::string* bytes, struct stat* read) {
  Fd fd;
  struct stat st{};
  if (Status s = OpenToRead(place, &fd, &st); !s.Ok()) return s;
  if (read) *read = st;
  return ReadUpTo(fd.Get(), limit, bytes);
}

Status ReadTail(const Place& place, std::size_t limit, std::string* bytes) {
  Fd fd;
  struct stat st{};
  if (Status s = OpenToRead(place, &fd, &st); !s.Ok()) return s;
  const off_t size = st.st_size;
  const off_t from = size > static_cast<off_t>(limit) ? size - static_cast<off_t>(limit) : 0;
  if (::lseek(fd.Get(), from, SEEK_SET) < 0) return Errno(errno);
  return ReadUpTo(fd.Get(), limit, bytes);
}

Status ReadPrivate(const Place& place, std::size_t limit, std::string* bytes) {
  Fd fd;
  struct stat st{};
  if (Status s = OpenToRead(place, &fd, &st); !s.Ok()) return s;
  if (st.st_uid != ::geteuid()) {
    return Refused(EACCES, place.shown + " belongs to uid " + std::to_string(st.st_uid) +
                               ", not to the user it is kept for; not used");
  }
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
    return Refused(EACCES, place.shown + " has mode " + mode +
                               ": others may read it; not used (chmod 600 it)");
  }
  return ReadUpTo(fd.Get(), limit, bytes);
}

Status CreatePrivate(const Place& place, std::string_view bytes) {
  Resolved r;
  if (Status s = Resolve(place, &r); !s.Ok()) return s;
  if (r.exists) return Errno(EEXIST);
  Fd fd(::openat(r.dir.Get(), r.leaf.c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.Valid()) return Errno(errno);
  int err = 0;
  if (!WriteAll(fd.Get(), bytes.data(), bytes.size(), &err) || ::fsync(fd.Get()) != 0 ||
      !fd.Close()) {
    if (err == 0) err = errno;
    ::unlinkat(r.dir.Get(), r.leaf.c_str(), 0);
    return WriteError(err);
  }
  SyncDirectory(r.dir.Get());
  return {};
}

Status Replace(const Place& place, std::string_view bytes) {
  Resolved r;
  if (Status s = Resolve(place, &r); !s.Ok()) return s;
  if (r.exists) {
    if (S_ISDIR(r.st.st_mode)) return Errno(EISDIR);
    // A device the sysop's own link names is written to; no file is renamed over it.
    if (S_ISCHR(r.st.st_mode)) return RewriteInPlace(place, r, bytes);
    if (!S_ISREG(r.st.st_mode)) return NotRegular(place, r.st.st_mode);
    // A file the user may not write is not replaced either (a read-only record).
    if (::faccessat(r.dir.Get(), r.leaf.c_str(), W_OK, AT_EACCESS) != 0) {
      const int err = errno;
      return IsDenial(err) ? Denied(err, r.st, false) : Errno(err);
    }
  }
  const TemporaryOutcome out = ReplaceThroughTemporary(r, bytes);
  if (out.step == Step::kDone) return {};
  if (!r.exists && out.step == Step::kCreate && IsDenial(out.err)) {
    struct stat ds{};
    if (::fstat(r.dir.Get(), &ds) == 0) return Denied(out.err, ds, true);
  }
  if (r.exists && TakesNoNewFile(out.err)) return RewriteInPlace(place, r, bytes);
  if (out.step == Step::kWrite) return WriteError(out.err);
  return Errno(out.err);
}

[[gnu::hot]] Status Append(const Place& place, std::string_view bytes) {
  Resolved r;
  Fd fd;
  struct stat st{};
  // A file made here is made exclusively, so one that appeared in the meantime is never
  // taken for this program's own new file: it is looked at again as an existing one.
  for (int attempt = 0;; ++attempt) {
    if (Status s = Resolve(place, &r); !s.Ok()) return s;
    if (r.exists && !S_ISREG(r.st.st_mode)) return NotRegular(place, r.st.st_mode);
    const int create = r.exists ? 0 : O_CREAT | O_EXCL;
    const Status s = OpenResolved(r, O_WRONLY | O_APPEND | create, &fd, &st);
    if (s.Ok()) break;
    if (s.err != EEXIST || r.exists || attempt > 0) return s;
  }
  if (!S_ISREG(st.st_mode)) return NotRegular(place, st.st_mode);
  if (st.st_nlink > 1) return MoreThanOneName(place, st, "appended to");
  if (!r.exists) GiveToDirectoryOwner(r.dir.Get(), fd.Get());
  // Where the entry begins, so a short write can be cut back to it: no half entry stays.
  const off_t begin = ::lseek(fd.Get(), 0, SEEK_END);
  int err = 0;
  if (!WriteAll(fd.Get(), bytes.data(), bytes.size(), &err)) {
    if (begin >= 0) {
      [[maybe_unused]] const int cut = ::ftruncate(fd.Get(), begin);
    }
    return WriteError(err);
  }
  return fd.Close() ? Status{} : WriteError(errno);
}

Status Erase(const Place& place) {
  Fd dir(::open(place.dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir.Valid()) return Errno(errno);
  if (::unlinkat(dir.Get(), place.name.c_str(), 0) != 0) return Errno(errno);
  return {};
}

}  // namespace tw::safe_file
