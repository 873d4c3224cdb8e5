#include "platform/linux/code_pages.h"

#include <sys/mman.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace tw::linux_platform {

namespace {

struct Mapping {
  std::uintptr_t begin = 0, end = 0;
  bool fromFile = false;  // read-only or executable, from a file
  // Holds pages of its own, copied from the file's on a write (relocated data): those are
  // the only ones a drop would lose. A file's pages not yet on the disk are the page cache's.
  bool written = false;
  unsigned long rssKib = 0, pssKib = 0;
};

// A mapping whose resident pages are shared by many processes (the C library's) is worth
// little to drop: its pages cost this process a small part of their memory, while each one
// the answer to a call then touches again comes back by a fault on the way to the modem.
constexpr unsigned long kWidelySharedFactor = 16;

void Drop(const Mapping& m) {
  const bool worthIt = m.pssKib * kWidelySharedFactor >= m.rssKib;
  if (m.fromFile && !m.written && worthIt && m.end > m.begin)
    ::madvise(reinterpret_cast<void*>(m.begin), m.end - m.begin, MADV_DONTNEED);
}

}  // namespace

[[gnu::hot]] void DropCodePages() {
  std::FILE* smaps = std::fopen("/proc/self/smaps", "re");
  if (!smaps) return;
  static char buffer[64 * 1024];  // the file whole in a few reads
  std::setvbuf(smaps, buffer, _IOFBF, sizeof buffer);
  char line[512];
  Mapping m;
  while (std::fgets(line, sizeof line, smaps)) {
    std::uintptr_t begin = 0, end = 0;
    char perms[8] = {};
    int pathAt = 0;
    if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %7s %*s %*s %*s %n", &begin, &end, perms,
                    &pathAt) >= 3 &&
        pathAt > 0) {
      Drop(m);
      // Only pages that come back from the file as they were: a private mapping that was
      // never writable, or never written (its relocated part, made read-only after the
      // start, holds pages of its own and is left alone).
      m = {begin, end,
           perms[1] == '-' && perms[3] == 'p' && line[pathAt] == '/', false};
      continue;
    }
    unsigned long kib = 0;
    if (std::sscanf(line, "Anonymous: %lu kB", &kib) == 1 && kib > 0) m.written = true;
    std::sscanf(line, "Rss: %lu kB", &m.rssKib);
    std::sscanf(line, "Pss: %lu kB", &m.pssKib);
  }
  Drop(m);
  std::fclose(smaps);
}

}  // namespace tw::linux_platform
