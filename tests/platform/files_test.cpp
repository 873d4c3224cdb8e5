#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

TEST(Files, AtomicReplaceLeavesNoTemporaryBehind) {
  test::TempDir dir;
  Files files(dir.Path());
  files.ReplaceAtomically("TARNWICK.DAT", {1, 2, 3});
  files.ReplaceAtomically("TARNWICK.DAT", {4});
  EXPECT_EQ(dir.Read("TARNWICK.DAT"), (std::vector<std::uint8_t>{4}));
  EXPECT_FALSE(dir.Has("TARNWICK.DAT.tmp"));
}

}  // namespace
}  // namespace tw
