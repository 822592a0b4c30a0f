/*
 * Runs the disk file system against a real directory in /tmp and checks what ends up there. The
 * fixture gives each test its own empty directory and removes it afterwards, so the tests share no
 * state and may run in any order. Results are checked twice: through the returned value, and
 * through stat or a count of directory entries that does not depend on the code under test.
 * Failures come from real obstacles: an unwritable directory, a directory in the target's place,
 * FIFOs and links.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "platform/testing/read_case.h"
#include "platform/testing/unprivileged_posix.h"

namespace vt::platform {
namespace {

class DiskFileSystemTest : public ::testing::Test {
 protected:
  // mkdtemp writes the chosen name over the X's, so the template must be a writable array and not
  // a string literal.
  void SetUp() override {
    char tmpl[] = "/tmp/vt-file-test-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  // The owner's rights come back first: a test may have taken the write bit from the directory,
  // and its entries could not be removed then. Links are removed as links, never followed.
  void TearDown() override {
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
};

// Follows links, and keeps only the nine permission bits, so the result compares directly with
// 0600 or 0700.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST_F(DiskFileSystemTest, AtomicWriteCreatesPrivateFileAndReplacesWhole) {
  auto& fs = DiskFileSystem();
  const auto path = JoinPath(dir_, "config.json");
  // The first text is the longer one on purpose: 21 bytes, then 6. Writing over it in place
  // without truncating would leave "secondversion, longer".
  ASSERT_TRUE(fs.WriteFileAtomic(path, "first version, longer"));
  EXPECT_EQ(ModeOf(path), 0600u);
  ASSERT_TRUE(fs.WriteFileAtomic(path, "second"));
  EXPECT_EQ(fs.ReadFile(path).value(), "second");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1)
      << "no temporary file may stay behind";
}

TEST_F(DiskFileSystemTest, FailedWriteLeavesOldFileByteForByte) {
  auto& fs = DiskFileSystem();
  const auto path = JoinPath(dir_, "config.json");
  ASSERT_TRUE(fs.WriteFileAtomic(path, "keep me"));
  // Readable and searchable by all, writable by none: only the write fails.
  ::chmod(dir_.c_str(), 0555);
  std::string why;
  // No answer means the question could not be put without privileges; the test is then skipped
  // with the reason, not failed.
  const auto written = testing::AnswerUnprivileged(
      [&] { return fs.WriteFileAtomic(path, "lost") ? "written" : "failed"; }, why);
  if (!written) GTEST_SKIP() << why;
  EXPECT_EQ(*written, "failed");
  // Mode 0555 still lets the file be opened and the directory be listed, so both checks work
  // before TearDown restores the rights.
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
  // The one entry is "taken" itself; the iterator does not descend, so "child" is not counted.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(DiskFileSystemTest, MakeDirsCreatesParentsWithPrivateMode) {
  auto& fs = DiskFileSystem();
  const auto deep = JoinPath(JoinPath(dir_, "a"), "b");
  ASSERT_TRUE(fs.MakeDirs(deep));
  EXPECT_TRUE(fs.IsDirectory(deep));
  EXPECT_EQ(ModeOf(deep), 0700u);
  // The parent made on the way gets the private mode too, not just the last directory.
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
  // A missing file is an error, not an empty string.
  EXPECT_FALSE(fs.ReadFile(JoinPath(dir_, "missing")));
}

TEST_F(DiskFileSystemTest, ReadRegularFileRefusesWhatIsNoSmallFileWithoutWaiting) {
  auto& fs = DiskFileSystem();
  constexpr size_t kMax = 8;
  const auto fifo = JoinPath(dir_, "fifo");
  // Opening a FIFO to read normally blocks until a writer opens it, and this one has none.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto zero_link = JoinPath(dir_, "zero");
  std::filesystem::create_symlink("/dev/zero", zero_link);
  const auto fifo_link = JoinPath(dir_, "fifo-link");
  std::filesystem::create_symlink(fifo, fifo_link);
  const auto fits = JoinPath(dir_, "fits");
  ASSERT_TRUE(fs.WriteFileAtomic(fits, std::string(kMax, 'x')));
  const auto over = JoinPath(dir_, "over");
  ASSERT_TRUE(fs.WriteFileAtomic(over, std::string(kMax + 1, 'x')));
  const auto empty = JoinPath(dir_, "empty");
  ASSERT_TRUE(fs.WriteFileAtomic(empty, ""));

  // Kind and size are told apart by the message: a wrong kind is refused under "open", a file over
  // the limit under "read". With a limit of 8, 8 bytes pass and 9 do not.
  const testing::ReadCase cases[] = {
      {"a file of the largest size", fits, std::string(kMax, 'x'), ""},
      {"an empty file", empty, "", ""},
      {"one byte more", over, std::nullopt, "read " + over + ": larger than 8 bytes"},
      {"a link to /dev/zero", zero_link, std::nullopt,
       "open " + zero_link + ": not a regular file"},
      {"a FIFO without a writer", fifo, std::nullopt, "open " + fifo + ": not a regular file"},
      {"a link to that FIFO", fifo_link, std::nullopt,
       "open " + fifo_link + ": not a regular file"},
      {"a directory", dir_, std::nullopt, "open " + dir_ + ": not a regular file"},
      {"nothing", JoinPath(dir_, "missing"), std::nullopt,
       "open " + JoinPath(dir_, "missing") + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The read gets its own thread so that this one can stop waiting for it; get() below then
    // collects the result.
    auto reading = std::async(std::launch::async, [&] { return fs.ReadRegularFile(c.path, kMax); });
    // A reader stuck in open() is let go by a writer, so a failure here
    // cannot hang the whole suite.
    if (reading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "the read waits";
      // O_NONBLOCK keeps this open from blocking in turn: without a reader it fails at once.
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    auto got = reading.get();
    testing::ExpectRead(c, got);
  }
}

TEST_F(DiskFileSystemTest, ReplaceLeavesWhatIsNoRegularFileInPlace) {
  auto& fs = DiskFileSystem();
  const auto fifo = JoinPath(dir_, "fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto link = JoinPath(dir_, "config.json");
  std::filesystem::create_symlink(fifo, link);
  for (const auto& path : {fifo, link}) {
    SCOPED_TRACE(path);
    auto written = fs.WriteFileAtomic(path, "data");
    ASSERT_FALSE(written);
    // For the link too, the message names the FIFO, since the link is resolved before the target
    // is judged.
    EXPECT_EQ(written.error().message, "replace " + fifo + ": not a regular file");
    EXPECT_FALSE(fs.CheckReplaceable(path, 10));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // The two entries are the FIFO and the link.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2)
        << "no temporary file may stay behind";
  }
}

}  // namespace
}  // namespace vt::platform
