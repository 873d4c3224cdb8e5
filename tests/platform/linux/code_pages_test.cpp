#include "platform/linux/code_pages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tw::linux_platform {
namespace {

constexpr std::size_t kPages = 16;

// Resident KiB of the mapping that starts at the address, from /proc/self/smaps.
long ResidentKib(const void* at) {
  std::FILE* smaps = std::fopen("/proc/self/smaps", "re");
  if (!smaps) return -1;
  char line[512];
  bool inside = false;
  long kib = -1;
  while (std::fgets(line, sizeof line, smaps)) {
    std::uintptr_t begin = 0, end = 0;
    if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " ", &begin, &end) == 2 &&
        std::strchr(line, '/')) {
      inside = begin == reinterpret_cast<std::uintptr_t>(at);
      continue;
    }
    if (inside && std::sscanf(line, "Rss: %ld kB", &kib) == 1) break;
  }
  std::fclose(smaps);
  return kib;
}

// A file of kPages pages, each filled with its number, mapped private and read-only like the
// code of a library; `written` copies one page (as relocation does) before it goes read-only.
struct MappedFile {
  std::string path;
  std::size_t size = kPages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  unsigned char* at = nullptr;

  explicit MappedFile(bool written) {
    char name[] = "/tmp/tw-code-pages-XXXXXX";
    const int fd = ::mkstemp(name);
    path = name;
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * kPages / size);
    EXPECT_EQ(::write(fd, bytes.data(), size), static_cast<ssize_t>(size));
    void* m = ::mmap(nullptr, size, PROT_READ | (written ? PROT_WRITE : 0), MAP_PRIVATE, fd, 0);
    ::close(fd);
    at = static_cast<unsigned char*>(m);
    if (written) {
      at[0] = 0xAA;
      ::mprotect(at, size, PROT_READ);
    }
    volatile unsigned char sum = 0;
    for (std::size_t i = 0; i < size; i += 512) sum = sum + at[i];  // every page resident
  }
  ~MappedFile() {
    ::munmap(at, size);
    ::unlink(path.c_str());
  }
  bool Intact(unsigned char first) const {
    if (at[0] != first) return false;
    for (std::size_t i = 1; i < size; ++i)
      if (at[i] != static_cast<unsigned char>(i * kPages / size)) return false;
    return true;
  }
};

// Children that map the parent's file too (a fork leaves a file's pages to be faulted in:
// each child reads them) and hold them until the pipe closes, so the pages are shared n + 1
// times.
struct Holders {
  int pipeFds[2] = {-1, -1};
  std::vector<pid_t> pids;
  Holders(int n, const MappedFile& file) {
    int ready[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    EXPECT_EQ(::pipe(ready), 0);
    for (int i = 0; i < n; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(pipeFds[1]);
        EXPECT_TRUE(file.Intact(0));
        char c = 0;
        if (::write(ready[1], &c, 1) != 1) ::_exit(1);
        while (::read(pipeFds[0], &c, 1) > 0) {
        }
        ::_exit(0);
      }
      pids.push_back(pid);
    }
    ::close(pipeFds[0]);
    ::close(ready[1]);
    char c;
    for (int i = 0; i < n; ++i) EXPECT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
  }
  ~Holders() {
    ::close(pipeFds[1]);
    for (const pid_t pid : pids) ::waitpid(pid, nullptr, 0);
  }
};

TEST(CodePages, TheDropLeavesWhatComesBackAsItWasAndWhatIsWorthLittle) {
  const long fullKib = static_cast<long>(kPages * ::sysconf(_SC_PAGESIZE) / 1024);
  // Mapped before the fork: its pages shared 32 times, this process pays a 32nd of them. The
  // other two come after it and are this process's alone.
  MappedFile widelyShared(false);
  Holders holders(31, widelyShared);
  MappedFile alone(false), written(true);
  ASSERT_EQ(ResidentKib(alone.at), fullKib);

  DropCodePages();

  struct Case {
    const char* what;
    const MappedFile& file;
    long residentKib;
    unsigned char first;
  };
  const Case cases[] = {
      {"a file's pages of this process alone leave its page tables", alone, 0, 0},
      {"a page copied on a write is kept, with what was written", written, fullKib, 0xAA},
      {"pages shared many times are kept", widelyShared, fullKib, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ResidentKib(c.file.at), c.residentKib);
    EXPECT_TRUE(c.file.Intact(c.first));  // read back (from the page cache where dropped)
  }
}

}  // namespace
}  // namespace tw::linux_platform
