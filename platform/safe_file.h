// Opening the system's own files so that nothing planted in their directory can redirect
// them. The programs often run as root in a directory another user may write, so a name
// there is not trusted to be what it seems:
//
// - A link is followed only when it belongs to root or to the user the program runs as,
//   every link of the chain and every link among the directories it passes. The chain is
//   walked one name at a time on descriptors (O_PATH | O_NOFOLLOW, then fstat), so the link
//   checked is the link followed, and the file finally opened is checked to be the one that
//   was looked at.
// - Only regular files are read, appended to or replaced; a FIFO, socket, device or
//   directory is refused at once (nothing is ever opened in a way that waits). The one
//   exception is a character device a trusted link names as a record (the sysop's
//   /dev/null): it is written to, without waiting, and never replaced.
// - A replace writes a temporary file made exclusively under a fresh name beside the target
//   (O_CREAT | O_EXCL | O_NOFOLLOW) and renames it over the target; whatever fails, the old
//   file stays whole and the temporary goes.
// - An append that cannot be written whole is cut back to where it began.
// - Erasing removes the name itself; a link goes as a link.
// - Every read is bounded by its caller's limit.
//
// Each operation answers with a Status: errno 0 when done, else the errno of what failed,
// with a sentence for the sysop when a rule above refused the file (`TARNWICK.DAT is a link
// owned by uid 1000; not followed`).
#pragma once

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

// Whether the name stands for a regular file that may be read; when it is refused by the
// rules, false with the reason in *why.
bool IsReadableFile(const Place& place, std::string* why);

// Up to `limit` bytes from the start of the file.
Status ReadHead(const Place& place, std::size_t limit, std::string* bytes);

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
