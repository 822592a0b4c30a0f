/*
 * Exercises the disk file system's replace, probe and lock operations on real files under a fresh
 * temporary directory per test. Directory listings are compared as whole sets, so a leftover
 * temporary file fails a test as surely as a missing result. The lock tests cover exclusion
 * between two holders, release, and the error reported when the lock file cannot be created.
 */
#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/file.h"
#include "platform/testing/unprivileged_posix.h"

namespace vt::platform {
namespace {

namespace fs = std::filesystem;

class SharedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/vt-shared-file-test-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::set<std::string> Names(const std::string& dir) const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
  }
  std::string dir_;
};

// Follows symbolic links, so it reports the target's permission bits; a failed stat leaves the
// zeroed struct and gives 0.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST_F(SharedFileTest, ReplaceKeepsModeAndLinksAndLeavesNoTemporary) {
  struct Case {
    const char* name;
    const char* link;  // nullptr: config.json is the file itself
    unsigned mode;
  };
  const Case cases[] = {
      {"group-readable file", nullptr, 0640},
      {"world-readable file", nullptr, 0644},
      {"absolute link into another directory", "ABS", 0600},
      {"relative link", "../dotfiles/config.json", 0640},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the previous case's link and files along with the fixture directory itself, which the
    // next line recreates as a parent.
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "/home");
    fs::create_directories(dir_ + "/dotfiles");
    const std::string path = dir_ + "/home/config.json";
    const std::string target = c.link ? dir_ + "/dotfiles/config.json" : path;
    ASSERT_TRUE(DiskFileSystem().WriteFileAtomic(target, "{}"));
    // Set explicitly, since the write above creates the file with the default 0600 and the later
    // replace must be seen to keep a different mode.
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    if (c.link) {
      const std::string to = std::string(c.link) == "ABS" ? target : c.link;
      ASSERT_EQ(::symlink(to.c_str(), path.c_str()), 0);
    }

    ASSERT_TRUE(DiskFileSystem().WriteFileAtomic(path, R"({"IAMToken": "new"})"));

    EXPECT_EQ(fs::is_symlink(path), c.link != nullptr);
    EXPECT_EQ(DiskFileSystem().ReadFile(path).value(), R"({"IAMToken": "new"})");
    EXPECT_EQ(ModeOf(target), c.mode);
    EXPECT_EQ(Names(dir_ + "/home"), std::set<std::string>{"config.json"});
    // With a link, the temporary file is made and renamed here, beside the target; without one,
    // this directory must stay untouched.
    EXPECT_EQ(Names(dir_ + "/dotfiles"),
              c.link ? std::set<std::string>{"config.json"} : std::set<std::string>{});
  }
}

TEST_F(SharedFileTest, NewFileIsPrivateAndStaleTemporaryGoes) {
  const std::string path = dir_ + "/config.json";
  // What a writer killed between creating and renaming its copy leaves.
  ASSERT_TRUE(DiskFileSystem().AppendFile(path + ".tmp", "old login", 0644));
  ASSERT_TRUE(DiskFileSystem().CheckReplaceable(path, 100000));
  EXPECT_EQ(Names(dir_), std::set<std::string>{})
      << "the probe leaves nothing, and removes the stale copy";
  ASSERT_TRUE(DiskFileSystem().WriteFileAtomic(path, "{}"));
  // The mode comes from the default argument, not from the 0644 of the stale temporary.
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(Names(dir_), std::set<std::string>{"config.json"});

  // With no parent directory the temporary file cannot be created, so the probe fails whatever the
  // size.
  EXPECT_FALSE(DiskFileSystem().CheckReplaceable(dir_ + "/missing/config.json", 10));
}

TEST_F(SharedFileTest, LockExcludesASecondHolderUntilReleased) {
  const std::string path = dir_ + "/config.json";
  auto first = DiskFileSystem().Lock(path, kLockWait);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(ModeOf(LockPathFor(path)), 0600u);

  const auto started = std::chrono::steady_clock::now();
  // Each Lock opens the lock file anew, and flock ties a lock to that open, so a second holder is
  // shut out even within one process.
  auto second = DiskFileSystem().Lock(path, std::chrono::milliseconds(200));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code, ETIMEDOUT);
  EXPECT_NE(second.error().message.find("held by another program"), std::string::npos)
      << second.error().message;
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));

  // Released by hand because `first` stays in scope until the test ends.
  first->Release();
  auto third = DiskFileSystem().Lock(path, std::chrono::milliseconds(200));
  EXPECT_TRUE(third) << "a released lock is free again";
}

TEST_F(SharedFileTest, LockInADirectoryThatCannotBeWrittenNamesTheCreatesCause) {
  const std::string path = dir_ + "/config.json";
  ASSERT_TRUE(DiskFileSystem().WriteFileAtomic(path, "{}", 0644));
  ::chmod(dir_.c_str(), 0555);
  std::string why;
  // Runs without privileges because root would ignore the 0555 mode and create the lock file
  // anyway.
  const auto answer = testing::AnswerUnprivileged(
      [&] {
        auto lock = DiskFileSystem().Lock(path, std::chrono::milliseconds(200));
        return lock ? std::string("taken") : lock.error().message;
      },
      why);
  ::chmod(dir_.c_str(), 0700);
  // Comes after the directory is writable again, so that TearDown can empty it even when the test
  // is skipped.
  if (!answer) GTEST_SKIP() << why;
  // The read-only retry fails too, as no lock file exists, yet the error kept is the first open's
  // EACCES.
  EXPECT_EQ(*answer, "create " + LockPathFor(path) + ": Permission denied");
}

}  // namespace
}  // namespace vt::platform
