#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vt::platform {
namespace {

class DiskFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vt-file-test-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  void TearDown() override {
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
};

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
  EXPECT_EQ(fs.ReadFile(path).value(), "second");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1)
      << "no temporary file may stay behind";
}

// Whether `write` failed where directory permissions hold. Root ignores
// them (and CI runs as root), so root runs it in a child process with the
// identity of "nobody"; nullopt with `why` set when no such child can be had.
std::optional<bool> WriteFailsUnprivileged(const std::function<bool()>& write, std::string& why) {
  if (::geteuid() != 0) return !write();
  const pid_t child = ::fork();
  if (child < 0) {
    why = "fork failed";
    return std::nullopt;
  }
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
      ::_exit(2);
    ::_exit(write() ? 1 : 0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    why = "the unprivileged child did not finish";
    return std::nullopt;
  }
  if (WEXITSTATUS(status) == 2) {
    why = "cannot drop root to uid 65534 here (no CAP_SETUID in this container?)";
    return std::nullopt;
  }
  return WEXITSTATUS(status) == 0;
}

TEST_F(DiskFileSystemTest, FailedWriteLeavesOldFileByteForByte) {
  auto& fs = DiskFileSystem();
  const auto path = JoinPath(dir_, "config.json");
  ASSERT_TRUE(fs.WriteFileAtomic(path, "keep me"));
  // Readable and searchable by all, writable by none: only the write fails.
  ::chmod(dir_.c_str(), 0555);
  std::string why;
  const auto failed =
      WriteFailsUnprivileged([&] { return fs.WriteFileAtomic(path, "lost").has_value(); }, why);
  if (!failed) GTEST_SKIP() << why;
  EXPECT_TRUE(*failed);
  EXPECT_EQ(fs.ReadFile(path).value(), "keep me");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1)
      << "no temporary file may stay behind";
}

TEST_F(DiskFileSystemTest, FailedRenameLeavesOldFileAndNoTemporary) {
  // A directory in the target's place makes the final rename fail after the
  // temporary file was written; this works as root too.
  auto& fs = DiskFileSystem();
  const auto path = JoinPath(dir_, "taken");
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
  EXPECT_TRUE(fs.MakeDirs(deep)) << "an existing directory is no error";
}

TEST_F(DiskFileSystemTest, AppendCreatesPrivateFileAndAppends) {
  auto& fs = DiskFileSystem();
  const auto path = JoinPath(dir_, "trace.log");
  ASSERT_TRUE(fs.AppendFile(path, "a\n"));
  ASSERT_TRUE(fs.AppendFile(path, "b\n"));
  EXPECT_EQ(fs.ReadFile(path).value(), "a\nb\n");
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_FALSE(fs.ReadFile(JoinPath(dir_, "missing")));
}

}  // namespace
}  // namespace vt::platform
