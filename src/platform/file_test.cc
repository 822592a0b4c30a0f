/*
 * Checks the disk file system's writes, appends and directory creation in a fresh directory under
 * /tmp, which the fixture makes for each test and removes afterwards.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace vt::platform {
namespace {

class DiskFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vt-file-test-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  // Must restore the owner's rights before removing: the failed-write test leaves the directory at
  // 0500, where nothing can be deleted.
  void TearDown() override {
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
};

// The mask drops the file type, so a regular file with mode 0600 gives exactly 0600.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST_F(DiskFileSystemTest, AtomicWriteCreatesPrivateFileAndReplacesWhole) {
  auto& fs = DiskFileSystem();
  const auto path = JoinPath(dir_, "config.json");
  ASSERT_TRUE(fs.WriteFileAtomic(path, "first version, longer"));
  EXPECT_EQ(ModeOf(path), 0600u);
  ASSERT_TRUE(fs.WriteFileAtomic(path, "second"));
  // The whole content must match, so a tail of the longer first version would fail here.
  EXPECT_EQ(fs.ReadFile(path).value(), "second");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1)
      << "no temporary file may stay behind";
}

TEST_F(DiskFileSystemTest, FailedWriteLeavesOldFileByteForByte) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
  auto& fs = DiskFileSystem();
  const auto path = JoinPath(dir_, "config.json");
  ASSERT_TRUE(fs.WriteFileAtomic(path, "keep me"));
  ::chmod(dir_.c_str(), 0500);
  auto r = fs.WriteFileAtomic(path, "lost");
  // With 0500 no new entry can be made in the directory, so the replacement cannot get a temporary
  // file beside the target; reading the old file needs only the search bit.
  EXPECT_FALSE(r);
  EXPECT_EQ(fs.ReadFile(path).value(), "keep me");
}

TEST_F(DiskFileSystemTest, FailedRenameLeavesOldFileAndNoTemporary) {
  // A directory in the target's place makes the final rename fail after the
  // temporary file was written; this works as root too.
  auto& fs = DiskFileSystem();
  const auto path = JoinPath(dir_, "taken");
  // Creates "taken" along with "child", so the target is a directory that is not empty.
  ASSERT_TRUE(fs.MakeDirs(JoinPath(path, "child")));
  EXPECT_FALSE(fs.WriteFileAtomic(path, "data"));
  EXPECT_TRUE(fs.IsDirectory(path));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(DiskFileSystemTest, MakeDirsCreatesParentsWithPrivateMode) {
  auto& fs = DiskFileSystem();
  const auto deep = JoinPath(JoinPath(dir_, "a"), "b");
  ASSERT_TRUE(fs.MakeDirs(deep));
  EXPECT_TRUE(fs.IsDirectory(deep));
  EXPECT_EQ(ModeOf(deep), 0700u);
  EXPECT_EQ(ModeOf(JoinPath(dir_, "a")), 0700u);
  // Repeating the call must succeed, so callers need not check for the directory first.
  EXPECT_TRUE(fs.MakeDirs(deep)) << "an existing directory is no error";
}

TEST_F(DiskFileSystemTest, AppendCreatesPrivateFileAndAppends) {
  auto& fs = DiskFileSystem();
  const auto path = JoinPath(dir_, "trace.log");
  ASSERT_TRUE(fs.AppendFile(path, "a\n"));
  ASSERT_TRUE(fs.AppendFile(path, "b\n"));
  // Both lines in order show that the second call neither truncated the file nor wrote at its
  // start.
  EXPECT_EQ(fs.ReadFile(path).value(), "a\nb\n");
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_FALSE(fs.ReadFile(JoinPath(dir_, "missing")));
}

}  // namespace
}  // namespace vt::platform
