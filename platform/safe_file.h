// Opening the system's own files so that nothing planted in their directory can redirect
// them. The programs often run as root in a directory another user may write, so a name
// there is not trusted to be what it seems:
//
// - A link is followed only when it belongs to root or to the user the program runs as,
//   every link of the chain and every link among the directories it passes, and only where
//   no other user can have moved it there: in a directory of root's or of that user's that
//   nobody else may write, or that has the sticky bit. The chain is walked one name at a
//   time on descriptors (O_PATH | O_NOFOLLOW, then fstat), so the link checked is the link
//   followed, and the file finally opened is checked to be the one that was looked at.
// - Only regular files are read, appended to or replaced; a FIFO, socket, device or
//   directory is refused at once (nothing is ever opened in a way that waits). The one
//   exception is a character device a trusted link names as a record (the sysop's
//   /dev/null): it is written to, without waiting, and never replaced.
// - A replace writes a temporary file made exclusively under a fresh name beside the target
//   (O_CREAT | O_EXCL | O_NOFOLLOW) and renames it over the target; whatever fails, the old
//   file stays whole and the temporary goes.
// - An append that cannot be written whole is cut back to where it began.
// - A file with more than one name (hard link) is not appended to or rewritten in place:
//   another of its names may be another user's file. Replacing it makes a new file.
// - A file root makes in a directory of another user's is given to the directory's owner
//   and group, on its descriptor, so the node's own user can go on writing it.
// - Access denied says whose the file is, its mode, and whom the program runs as.
// - Erasing removes the name itself; a link goes as a link.
// - Every read is bounded by its caller's limit.
//
// Each operation answers with a Status: errno 0 when done, else the errno of what failed,
// with a sentence for the sysop when a rule above refused the file (`TARNWICK.DAT is a link
// owned by uid 1000; not followed`).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace tw::safe_file {

struct Status {
  int err = 0;
  std::string why;  // set when the file was refused by the rules, not merely failed
  bool writeFailed = false;  // the bytes could not all be written (a full disk)
  bool Ok() const { return err == 0; }
};

// `name` is a file in `dir` (which the caller trusts: the program's own directory); `shown`
// is how the sysop knows it, for the refusal sentence.
struct Place {
  std::string dir;
  std::string name;
  std::string shown;
};

// Root, or the user the program runs as: the owners whose links (and lines) are trusted.
bool IsTrustedOwner(uid_t uid);

// The user's name, or "uid N" when it has none.
std::string UserName(uid_t uid);

// How a denial names the program ("the switch" runs as ...); by default its own name.
void SetProgramDescription(std::string described);

// "the switch runs as tarnwick": whom the program runs as, for a sentence.
std::string ProgramRunsAs();

// The file a name leads to, held but not opened (an O_PATH descriptor) and looked at, for a
// caller that uses it its own way: a socket to connect to through /proc/self/fd, a device.
struct Found {
  int fd = -1;
  struct stat st{};
  // Set when another user may move names in the file's own directory (which, and why): the
  // file found may not be the one a later open by its name gets.
  std::string movable;
  Found() = default;
  Found(Found&& o) noexcept : fd(o.fd), st(o.st), movable(std::move(o.movable)) { o.fd = -1; }
  Found& operator=(Found&& o) noexcept;
  Found(const Found&) = delete;
  Found& operator=(const Found&) = delete;
  ~Found();
};

// Walks the name by the link rules above to the file itself; ENOENT when it is not there.
Status Find(const Place& place, Found* out);

// Whether the name stands for a regular file that may be read; when it is refused by the
// rules, false with the reason in *why.
bool IsReadableFile(const Place& place, std::string* why);

// Up to `limit` bytes from the start of the file; with `read`, the stat of the file read.
Status ReadHead(const Place& place, std::size_t limit, std::string* bytes,
                struct stat* read = nullptr);

// Up to `limit` bytes from the end of the file (all of it when it is shorter).
Status ReadTail(const Place& place, std::size_t limit, std::string* bytes);

// Replaces the file with the bytes. The new file keeps the old one's mode, and its owner and
// group where the process may give them. A trusted link is written through to the file it
// names, in that file's directory. Where that directory takes no new file (no right to add a
// name, a sticky directory, no room for a copy) but the file may be written, the file is
// rewritten in place, and put back as it was when that write fails.
Status Replace(const Place& place, std::string_view bytes);

// Appends the bytes whole, creating the file (mode 0644) when missing.
Status Append(const Place& place, std::string_view bytes);

// A secret (a private key): read as ReadHead reads, but refused unless it belongs to the
// user the program runs as and no group or other user may read or write it.
Status ReadPrivate(const Place& place, std::size_t limit, std::string* bytes);

// Makes the file with the bytes, mode 0600, only where no file or link stands at the name
// (EEXIST then); one cut short is removed.
Status CreatePrivate(const Place& place, std::string_view bytes);

// Removes the name from the directory.
Status Erase(const Place& place);

}  // namespace tw::safe_file
