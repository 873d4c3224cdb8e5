#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/exit.h"
#include "tests/support/temp_dir.h"

namespace tw {
namespace {

int ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.number;
  }
  return 0;
}

TEST(Files, NamesAreFoundWhateverTheirCase) {
  test::TempDir dir;
  Files files(dir.Path());
  dir.Write("tarnwick.dat", std::string("abcd"));
  EXPECT_TRUE(files.Exists("TARNWICK.DAT"));
  EXPECT_EQ(files.ReadRecord("TARNWICK.DAT", 4), (std::vector<std::uint8_t>{'a', 'b', 'c', 'd'}));
  files.ReplaceAtomically("TARNWICK.DAT", {'x'});
  EXPECT_EQ(dir.ReadText("tarnwick.dat"), "x");  // the existing file, not a second one
  files.Append("NEW.TWK", "1");
  EXPECT_TRUE(dir.Has("NEW.TWK"));
}

TEST(Files, FailuresCarryTheRunTimeErrorNumbers) {
  test::TempDir dir;
  Files files(dir.Path());
  dir.Write("SHORT", std::string("12345"));
  EXPECT_EQ(ErrorOf([&] { files.ReadRecord("MISSING", 2); }), 2);
  EXPECT_EQ(ErrorOf([&] { files.ReadRecord("SHORT", 36); }), 100);
  EXPECT_EQ(ErrorOf([&] { files.Erase("MISSING"); }), 2);
  EXPECT_EQ(ErrorOf([&] { Files(dir.Path() + "/SHORT").ReplaceAtomically("X", {}); }), 3);
  if (geteuid() != 0) {  // root may write anything
    chmod(dir.File("SHORT").c_str(), 0444);
    EXPECT_EQ(ErrorOf([&] { files.ReplaceAtomically("SHORT", {'1'}); }), 5);
  }
  EXPECT_FALSE(files.Exists("MISSING"));
}

std::vector<std::string> NamesIn(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Files, AtomicReplaceLeavesNoTemporaryBehind) {
  test::TempDir dir;
  Files files(dir.Path());
  files.ReplaceAtomically("TARNWICK.DAT", {1, 2, 3});
  files.ReplaceAtomically("TARNWICK.DAT", {4});
  EXPECT_EQ(dir.Read("TARNWICK.DAT"), (std::vector<std::uint8_t>{4}));
  EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"TARNWICK.DAT"});
}

// A writer killed mid-save leaves its temporary; the next save removes it. One a live writer
// holds (locked), and anything of the pattern that is no plain file of this user's, stays.
TEST(Files, ADeadWritersTemporaryIsRemovedALiveOnesIsNot) {
  test::TempDir dir;
  dir.Write("TARNWICK.DAT.dEaD01", std::string("old"));
  dir.Write("TARNWICK.DAT.LiVe01", std::string("new"));
  ASSERT_EQ(::symlink("/nonexistent", dir.File("TARNWICK.DAT.LiNk01").c_str()), 0);
  const int live = ::open(dir.File("TARNWICK.DAT.LiVe01").c_str(), O_RDONLY);
  ASSERT_GE(live, 0);
  const pid_t holder = ::fork();  // flock is per open file: another process holds it
  if (holder == 0) {
    ::flock(live, LOCK_EX);
    ::pause();
    ::_exit(0);
  }
  ::close(live);
  ::usleep(100 * 1000);
  Files(dir.Path()).ReplaceAtomically("TARNWICK.DAT", {1});
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(NamesIn(dir.Path()),
            (std::vector<std::string>{"TARNWICK.DAT", "TARNWICK.DAT.LiNk01", "TARNWICK.DAT.LiVe01"}));
}

struct stat StatOf(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

constexpr uid_t kNobody = 65534;

// Runs `f` in a child process as a user who is not root (nobody, when the test runs as
// root, who writes anywhere). The child's exit status: 0 when `f` returned, else the
// run-time error number it threw.
int AsPlainUser(const std::function<void()>& f) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(200);
    ::_exit(ErrorOf(f));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

TEST(Files, AReplacedFileKeepsItsModeAndOwner) {
  for (const mode_t mode : {0600, 0640, 0604, 0664, 0444}) {
    SCOPED_TRACE(mode);
    test::TempDir dir;
    Files files(dir.Path());
    dir.Write("TARNWICK.CFG", std::string(478, 'a'));
    ASSERT_EQ(::chmod(dir.File("TARNWICK.CFG").c_str(), mode), 0);
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
      ASSERT_EQ(::chown(dir.File("TARNWICK.CFG").c_str(), kNobody, kNobody), 0);
    }
    if (!asRoot && !(mode & 0200)) continue;  // not writable: the access test covers it
    files.ReplaceAtomically("TARNWICK.CFG", {'b'});
    EXPECT_EQ(dir.ReadText("TARNWICK.CFG"), "b");
    const auto st = StatOf(dir.File("TARNWICK.CFG"));
    EXPECT_EQ(st.st_mode & 07777, mode);
    if (asRoot) {
      EXPECT_EQ(st.st_uid, kNobody);
      EXPECT_EQ(st.st_gid, kNobody);
    }
  }
}

TEST(Files, ALinkIsWrittenThroughToTheFileItNames) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, target
    std::string real;                                        // the file the bytes reach
    bool realExists;
  };
  const std::vector<Case> cases = {
      {"relative", {{"TARNWICK.CFG", "real/TARNWICK.CFG"}}, "real/TARNWICK.CFG", true},
      {"absolute", {{"TARNWICK.CFG", "@/real/TARNWICK.CFG"}}, "real/TARNWICK.CFG", true},
      {"a chain, each relative to its own directory",
       {{"TARNWICK.CFG", "real/HOP"}, {"real/HOP", "../other/TARNWICK.CFG"}},
       "other/TARNWICK.CFG", true},
      {"dangling: the file is made where it names", {{"TARNWICK.CFG", "real/TARNWICK.CFG"}},
       "real/TARNWICK.CFG", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("real").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.File("other").c_str(), 0755), 0);
    if (c.realExists) {
      dir.Write(c.real, std::string("old"));
      ASSERT_EQ(::chmod(dir.File(c.real).c_str(), 0600), 0);
    }
    for (const auto& [name, to] : c.links) {
      const std::string target = to.front() == '@' ? dir.Path() + to.substr(1) : to;
      ASSERT_EQ(::symlink(target.c_str(), dir.File(name).c_str()), 0) << name;
    }
    Files(dir.Path()).ReplaceAtomically("TARNWICK.CFG", {'n', 'e', 'w'});
    EXPECT_EQ(dir.ReadText(c.real), "new");
    for (const auto& [name, to] : c.links)
      EXPECT_TRUE(S_ISLNK(StatOf(dir.File(name)).st_mode)) << name;
    if (c.realExists) {
      EXPECT_EQ(StatOf(dir.File(c.real)).st_mode & 07777, 0600u);
    }
    // In real/ and other/: the file written and the links there, no temporary file.
    const auto linksThere = std::count_if(c.links.begin(), c.links.end(), [](const auto& l) {
      return l.first.find('/') != std::string::npos;
    });
    EXPECT_EQ(NamesIn(dir.File("real")).size() + NamesIn(dir.File("other")).size(),
              static_cast<std::size_t>(linksThere) + 1)
        << "a temporary file was left";
  }
}

// A directory that takes no new file beside one the user may write: the old plain rewrite
// saved it, so the replace must too, cut to the new length and kept as it was.
TEST(Files, AFileInADirectoryThatTakesNoNewFileIsRewrittenInPlace) {
  test::TempDir dir;
  const std::string path = dir.File("TARNWICK.CFG");
  dir.Write("TARNWICK.CFG", std::string(478, 'a'));
  dir.Write("LOCKED.CFG", std::string(478, 'a'));
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir.File("LOCKED.CFG").c_str(), 0444), 0);
  // Searchable by everyone, writable by its owner only (root, or the user made read-only).
  ASSERT_EQ(::chmod(dir.Path().c_str(), ::geteuid() == 0 ? 0755 : 0555), 0);
  const Files files(dir.Path());

  EXPECT_EQ(AsPlainUser([&] { files.ReplaceAtomically("TARNWICK.CFG", {'x', 'y', 'z'}); }), 0);
  EXPECT_EQ(dir.ReadText("TARNWICK.CFG"), "xyz");
  EXPECT_EQ(StatOf(path).st_mode & 07777, 0666u);
  // Neither a file nor a directory to write to: access denied, the file as it was.
  EXPECT_EQ(AsPlainUser([&] { files.ReplaceAtomically("LOCKED.CFG", {'x'}); }), 5);
  EXPECT_EQ(dir.ReadText("LOCKED.CFG"), std::string(478, 'a'));
  // A new file cannot be made there at all.
  EXPECT_EQ(AsPlainUser([&] { files.ReplaceAtomically("NEW.DAT", {'x'}); }), 5);
  EXPECT_FALSE(dir.Has("NEW.DAT"));
  EXPECT_FALSE(dir.Has("TARNWICK.CFG.tmp"));
  ::chmod(dir.Path().c_str(), 0700);
}

// A shared directory with the sticky bit (as /tmp) takes the user's temporary file but will
// not let it be renamed over another user's file, which the user may still write.
TEST(Files, AnotherUsersFileInAStickyDirectoryIsRewrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another user";
  test::TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  const std::string shared = dir.File("shared");
  ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  dir.Write("shared/TARNWICK.DAT", std::string(36, 'a'));
  ASSERT_EQ(::chmod(dir.File("shared/TARNWICK.DAT").c_str(), 0666), 0);
  const Files files(shared);

  EXPECT_EQ(AsPlainUser([&] { files.ReplaceAtomically("TARNWICK.DAT", {'n', 'e', 'w'}); }), 0);
  EXPECT_EQ(dir.ReadText("shared/TARNWICK.DAT"), "new");
  EXPECT_EQ(StatOf(dir.File("shared/TARNWICK.DAT")).st_uid, 0u);  // still the owner's file
  EXPECT_FALSE(dir.Has("shared/TARNWICK.DAT.tmp"));
}

// A link to a device is written to the device; the device itself is never replaced by a
// file (as root, a temporary file renamed over /dev/null would be).
TEST(Files, ALinkToADeviceWritesToTheDevice) {
  test::TempDir dir;
  ASSERT_EQ(::symlink("/dev/null", dir.File("TARNWICK.DAT").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/full", dir.File("TARNWICK.NFO").c_str()), 0);
  const Files files(dir.Path());
  EXPECT_EQ(ErrorOf([&] { files.ReplaceAtomically("TARNWICK.DAT", {1, 2}); }), 0);
  EXPECT_EQ(ErrorOf([&] { files.ReplaceAtomically("TARNWICK.NFO", {1, 2}); }), 101);
  for (const char* device : {"/dev/null", "/dev/full"}) {
    EXPECT_TRUE(S_ISCHR(StatOf(device).st_mode)) << device;
    EXPECT_NE(::access((std::string(device) + ".tmp").c_str(), F_OK), 0) << device;
  }
}

// Erasing removes the name: a link goes as a link, and the file it names stays.
TEST(Files, EraseRemovesALinkNotTheFileItNames) {
  test::TempDir dir;
  dir.Write("elsewhere", std::string("keep"));
  ASSERT_EQ(::symlink(dir.File("elsewhere").c_str(), dir.File("TARNWICK.NFO").c_str()), 0);
  Files(dir.Path()).Erase("TARNWICK.NFO");
  EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"elsewhere"});
  EXPECT_EQ(dir.ReadText("elsewhere"), "keep");
}

RuntimeError ErrorFrom(const std::function<void()>& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e;
  }
  return {0, {}};
}

// A FIFO, socket or device in a record's place is refused at once, with the reason: nothing
// waits for a writer that never comes.
TEST(Files, ANonRegularFileIsRefusedAtOnce) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("TARNWICK.DAT").c_str(), 0666), 0);
  ASSERT_EQ(::symlink("/dev/zero", dir.File("TARNWICK.STA").c_str()), 0);
  const Files files(dir.Path());
  const std::string fifo = "TARNWICK.DAT is a FIFO, not a regular file; not used";
  std::string why;
  EXPECT_FALSE(files.Exists("TARNWICK.DAT", &why));
  EXPECT_EQ(why, fifo);
  for (const auto& op : std::vector<std::function<void()>>{
           [&] { files.ReadRecord("TARNWICK.DAT", 36); },
           [&] { files.ReplaceAtomically("TARNWICK.DAT", {1}); },
           [&] { files.Append("TARNWICK.DAT", "x"); }}) {
    const RuntimeError e = ErrorFrom(op);
    EXPECT_EQ(e.number, 5);
    EXPECT_EQ(e.why, fifo);
  }
  EXPECT_EQ(ErrorFrom([&] { files.ReadRecord("TARNWICK.STA", 4096); }).why,
            "TARNWICK.STA is a character device, not a regular file; not used");
  EXPECT_TRUE(S_ISFIFO(StatOf(dir.File("TARNWICK.DAT")).st_mode));
}

// A link is followed only when root or the running user made it: another user's link, at the
// name itself or anywhere along the chain (a directory link too), is refused and named.
TEST(Files, ALinkOfAnotherUserIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs links of another user";
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, target
    const char* foreign;                                     // the link the other user owns
    const char* why;
  } cases[] = {
      {"the name", {{"TARNWICK.DAT", "victim/secret"}}, "TARNWICK.DAT",
       "TARNWICK.DAT is a link owned by uid 65534; not followed"},
      {"a link along the chain", {{"TARNWICK.DAT", "HOP"}, {"HOP", "victim/secret"}}, "HOP",
       "TARNWICK.DAT leads through a link owned by uid 65534; not followed"},
      {"a directory on the way", {{"TARNWICK.DAT", "sub/secret"}, {"sub", "victim"}}, "sub",
       "TARNWICK.DAT leads through a link owned by uid 65534; not followed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("victim").c_str(), 0700), 0);
    dir.Write("victim/secret", std::string(40, 's'));
    for (const auto& [name, to] : c.links) {
      ASSERT_EQ(::symlink(to.c_str(), dir.File(name).c_str()), 0);
      if (name == c.foreign) {
        ASSERT_EQ(::lchown(dir.File(name).c_str(), kNobody, kNobody), 0);
      }
    }
    const Files files(dir.Path());
    std::string why;
    EXPECT_FALSE(files.Exists("TARNWICK.DAT", &why));
    EXPECT_EQ(why, c.why);
    for (const auto& op : std::vector<std::function<void()>>{
             [&] { files.ReadRecord("TARNWICK.DAT", 36); },
             [&] { files.ReplaceAtomically("TARNWICK.DAT", {1}); },
             [&] { files.Append("TARNWICK.DAT", "x"); }}) {
      const RuntimeError e = ErrorFrom(op);
      EXPECT_EQ(e.number, 5);
      EXPECT_EQ(e.why, c.why);
    }
    EXPECT_EQ(dir.ReadText("victim/secret"), std::string(40, 's'));
    EXPECT_EQ(NamesIn(dir.File("victim")), std::vector<std::string>{"secret"});
  }
}

// As AsPlainUser, with the reason the error gave.
struct Outcome {
  int number;
  std::string why;
};
Outcome AsPlainUserSaying(const std::function<void()>& f) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {255, "no pipe"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(200);
    const RuntimeError e = ErrorFrom(f);
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], e.why.data(), e.why.size());
    ::_exit(e.number);
  }
  ::close(pipeFds[1]);
  std::string why;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) why.append(buffer, n);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 255, why};
}

// A link of root's own is followed only where nobody else can have put it: another user who
// may rename names in its directory could have moved root's link to a file outside (a
// configuration) onto the name of a record. The sticky bit keeps others from that; the
// directory's owner can always do it.
TEST(Files, ALinkIsFollowedOnlyWhereNoOtherUserCanHaveMovedIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a directory of another user";
  const std::string others = ", which others may write (mode ";
  const std::string noSticky =
      ") and which has no sticky bit; not followed (set it with chmod +t, or keep links out of "
      "it)";
  const struct {
    mode_t mode;
    uid_t owner;
    bool hop;          // the link is a hop on the way, the name itself a link in a safe place
    std::string why;   // empty: followed
  } cases[] = {
      {0755, 0, false, ""},
      {01777, 0, false, ""},
      {01775, 0, false, ""},
      {0777, 0, false, "TARNWICK.DAT is a link in @" + others + "0777" + noSticky},
      {0775, 0, false, "TARNWICK.DAT is a link in @" + others + "0775" + noSticky},
      {0757, 0, false, "TARNWICK.DAT is a link in @" + others + "0757" + noSticky},
      {0777, 0, true, "TARNWICK.DAT leads through a link in @" + others + "0777" + noSticky},
      {0755, kNobody, false,
       "TARNWICK.DAT is a link in @, a directory of nobody, who may move any name in it; not "
       "followed (keep links out of it)"},
      {01777, kNobody, false,
       "TARNWICK.DAT is a link in @, a directory of nobody, who may move any name in it; not "
       "followed (keep links out of it)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.owner) + (c.hop ? " hop" : ""));
    test::TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.File("node").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.File("shared").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.File("etc").c_str(), 0755), 0);
    dir.Write("etc/node1.cfg", std::string(478, 'c'));
    const std::string shared = dir.File("shared");
    if (c.hop) {
      // node/TARNWICK.DAT -> shared/HOP -> etc/node1.cfg
      ASSERT_EQ(::symlink(dir.File("shared/HOP").c_str(), dir.File("node/TARNWICK.DAT").c_str()),
                0);
      ASSERT_EQ(::symlink(dir.File("etc/node1.cfg").c_str(), dir.File("shared/HOP").c_str()), 0);
    } else {
      ASSERT_EQ(
          ::symlink(dir.File("etc/node1.cfg").c_str(), dir.File("shared/TARNWICK.DAT").c_str()),
          0);
    }
    ASSERT_EQ(::chown(shared.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.mode), 0);
    const Files files(c.hop ? dir.File("node") : shared);
    const RuntimeError e = ErrorFrom([&] { files.ReplaceAtomically("TARNWICK.DAT", {'r'}); });
    std::string want = c.why;
    if (const auto at = want.find('@'); at != std::string::npos) want.replace(at, 1, shared);
    EXPECT_EQ(e.why, want);
    EXPECT_EQ(e.number, want.empty() ? 0 : 5);
    EXPECT_EQ(dir.ReadText("etc/node1.cfg"), want.empty() ? "r" : std::string(478, 'c'));
    if (!want.empty()) {
      std::string why;
      EXPECT_FALSE(files.Exists("TARNWICK.DAT", &why));
      EXPECT_EQ(why, want);
      EXPECT_EQ(ErrorFrom([&] { files.Append("TARNWICK.DAT", "x"); }).why, want);
      EXPECT_EQ(ErrorFrom([&] { files.ReadRecord("TARNWICK.DAT", 1); }).why, want);
    }
  }
}

// A file with a second name may be another user's file under that name (where the kernel
// lets anyone link anything): it is never appended to, nor rewritten in place. A file of
// another owner with one name is written as before, and a replace through a new file only
// takes the name, leaving the other name's file as it was.
TEST(Files, AFileOfMoreThanOneNameIsNotWrittenInPlace) {
  test::TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.File("victim").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.File("node").c_str(), 0755), 0);
  dir.Write("victim/secret", std::string(40, 's'));
  ASSERT_EQ(::chmod(dir.File("victim/secret").c_str(), 0666), 0);
  for (const char* name : {"node/010327.TWK", "node/TARNWICK.DAT"})
    ASSERT_EQ(::link(dir.File("victim/secret").c_str(), dir.File(name).c_str()), 0);
  const Files node(dir.File("node"));

  const RuntimeError append = ErrorFrom([&] { node.Append("010327.TWK", "entry\r\n"); });
  EXPECT_EQ(append.number, 5);
  EXPECT_EQ(append.why,
            "010327.TWK has 3 hard links; not appended to (another of its names may be another "
            "user's file)");
  // The directory takes no new file for the user: the fallback would write in place.
  ASSERT_EQ(::chmod(dir.File("node").c_str(), 0755), 0);
  const Outcome inPlace = AsPlainUserSaying([&] { node.ReplaceAtomically("TARNWICK.DAT", {'x'}); });
  EXPECT_EQ(inPlace.number, ::geteuid() == 0 ? 5 : 0);
  if (::geteuid() == 0) {
    EXPECT_EQ(inPlace.why,
              "TARNWICK.DAT has 3 hard links; not rewritten in place (another of its names may be "
              "another user's file)");
  }
  EXPECT_EQ(dir.ReadText("victim/secret"), std::string(40, 's'));

  // Replaced where a new file may be made: the name gets a file of its own.
  node.ReplaceAtomically("TARNWICK.DAT", {'n', 'e', 'w'});
  EXPECT_EQ(dir.ReadText("node/TARNWICK.DAT"), "new");
  EXPECT_EQ(dir.ReadText("victim/secret"), std::string(40, 's'));

  // One name, another owner's (the BBS user's log, writable by the switch): used.
  dir.Write("node/011027.TWK", std::string("old\r\n"));
  ASSERT_EQ(::chmod(dir.File("node/011027.TWK").c_str(), 0666), 0);
  EXPECT_EQ(AsPlainUserSaying([&] { node.Append("011027.TWK", "new\r\n"); }).number, 0);
  EXPECT_EQ(dir.ReadText("node/011027.TWK"), "old\r\nnew\r\n");
}

// Root in a directory of another user's (a switch run once by hand in the service's node)
// makes its new files that user's, so the service finds its records writable; a file that
// was there keeps its owner. A directory of root's own gets root's files.
TEST(Files, RootsNewFilesInAnotherUsersDirectoryAreThatUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  test::TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  const gid_t group = 4243;
  ASSERT_EQ(::mkdir(dir.File("node").c_str(), 0755), 0);
  ASSERT_EQ(::chown(dir.File("node").c_str(), kNobody, group), 0);
  ASSERT_EQ(::mkdir(dir.File("own").c_str(), 0755), 0);
  dir.Write("node/TARNWICK.CFG", std::string(478, 'c'));  // root's, from before
  using Write = std::function<void(const Files&, const std::string&)>;
  const Write replace = [](const Files& f, const std::string& n) { f.ReplaceAtomically(n, {1}); };
  const Write append = [](const Files& f, const std::string& n) { f.Append(n, "x"); };
  const struct {
    std::string file;
    Write write;
    uid_t owner;
    gid_t group;
  } cases[] = {
      {"node/TARNWICK.DAT", replace, kNobody, group},
      {"node/010327.TWK", append, kNobody, group},
      {"node/TARNWICK.CFG", replace, 0, 0},
      {"own/TARNWICK.DAT", replace, 0, 0},
      {"own/010327.TWK", append, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto slash = c.file.find('/');
    c.write(Files(dir.File(c.file.substr(0, slash))), c.file.substr(slash + 1));
    const auto st = StatOf(dir.File(c.file));
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_gid, c.group);
  }
  // The service's user writes them on.
  const Files node(dir.File("node"));
  EXPECT_EQ(AsPlainUser([&] { node.Append("010327.TWK", "y"); }), 0);
  EXPECT_EQ(AsPlainUser([&] { node.ReplaceAtomically("TARNWICK.DAT", {2}); }), 0);
}

// Access denied says whose the file is, its mode, and whom the program runs as; for a file
// that is not there yet, its directory's.
TEST(Files, AccessDeniedSaysWhoseTheFileIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another user";
  test::TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  dir.Write("010327.TWK", std::string("root's\r\n"));
  dir.Write("TARNWICK.DAT", std::string(36, 'd'));
  ASSERT_EQ(::chmod(dir.File("TARNWICK.DAT").c_str(), 0600), 0);
  const Files files(dir.Path());
  const std::string runs = "; this program (" + std::string(program_invocation_short_name) +
                           ") runs as nobody";
  const struct {
    const char* what;
    std::function<void()> op;
    std::string why;
  } cases[] = {
      {"append", [&] { files.Append("010327.TWK", "x"); }, "owned by root, mode 0644" + runs},
      {"replace", [&] { files.ReplaceAtomically("010327.TWK", {1}); },
       "owned by root, mode 0644" + runs},
      {"read", [&] { files.ReadRecord("TARNWICK.DAT", 36); }, "owned by root, mode 0600" + runs},
      {"new file", [&] { files.ReplaceAtomically("TARNWICK.NFO", {1}); },
       "its directory is owned by root, mode 0755" + runs},
      {"new log", [&] { files.Append("010427.TWK", "x"); },
       "its directory is owned by root, mode 0755" + runs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = AsPlainUserSaying(c.op);
    EXPECT_EQ(o.number, 5);
    EXPECT_EQ(o.why, c.why);
  }
}

TEST(Files, ADirectoryOfTheNameIsNoFile) {
  test::TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("TARNWICK.CFG").c_str(), 0755), 0);
  Files files(dir.Path());
  EXPECT_FALSE(files.Exists("TARNWICK.CFG"));
  EXPECT_EQ(ErrorOf([&] { files.ReplaceAtomically("TARNWICK.CFG", {'1'}); }), 5);
}

}  // namespace
}  // namespace tw
