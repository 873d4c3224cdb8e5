// DOS-style files in one directory (the current directory of the process, or a test's own).
// Names are found case-insensitively, as on DOS, and created in upper case as given.
// Every failure of an operation on a named file throws RuntimeError with the DOS run-time
// number (2 not found, 5 access denied, 100 short read, 101 write failed); only Exists
// never fails. The files are opened by the safe-open rules (platform/safe_file.h): a link
// another user made is not followed, only regular files are used, a replace or an append
// that fails leaves the file as it was; a refusal's reason rides on the error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/safe_file.h"

namespace tw {

class Files {
 public:
  explicit Files(std::string directory = ".") : dir_(std::move(directory)) {}

  // True when the file can be opened for reading; a directory of that name is no file, nor
  // is a name the rules refuse, whose reason goes to *why.
  bool Exists(std::string_view name, std::string* why = nullptr) const;

  // The first `size` bytes of the file: the first record of a file of records. A shorter
  // file is a read error (100).
  std::vector<std::uint8_t> ReadRecord(std::string_view name, std::size_t size) const;

  // Replaces the file with the bytes so that a reader never sees a part-written file: a
  // temporary file in the same directory, flushed to disk, renamed over the old one; when
  // that fails the old file stays whole. The file stays as the sysop keeps it: a link of
  // root's or the running user's is written through to the file it names (in that file's
  // directory), and the new file gets the old one's mode, and its owner and group where the
  // process may give them. Where the directory takes no temporary file but the file itself
  // may be written, the file is rewritten in place instead.
  void ReplaceAtomically(std::string_view name, const std::vector<std::uint8_t>& bytes) const;

  // Appends to the file, creating it when missing; bytes that cannot all be written are cut
  // off again, so the file holds the whole entry or none of it.
  void Append(std::string_view name, std::string_view bytes) const;

  // The names of the directory's entries (files and others), in no order; empty when it
  // cannot be read.
  std::vector<std::string> Names() const;

  // Deletes the name; a link goes as a link, the file it names stays.
  void Erase(std::string_view name) const;

  // The path the name stands for: an existing file matched without regard to case, or the
  // name as given for a new file.
  std::string PathOf(std::string_view name) const;

  const std::string& Directory() const { return dir_; }
  // The directory as an absolute path, for messages ("." says nothing in a journal).
  std::string FullDirectory() const;

  // The name as the safe-open rules take it, found as PathOf finds it: for a program that
  // reads a file its own way (a bounded head or tail) but by the same rules and lookup.
  safe_file::Place PlaceOf(std::string_view name) const;

 private:
  std::string dir_;
};

}  // namespace tw
