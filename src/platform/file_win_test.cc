#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/file.h"

namespace vt::platform {
namespace {

namespace fs = std::filesystem;

std::string Utf8(const fs::path& p) {
  const auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

fs::path FromUtf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

class WindowsFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A directory whose own name is outside every ANSI code page.
    dir_ = fs::temp_directory_path() / FromUtf8("vt-file-test-\xc3\xa4\xe6\x97\xa5\xf0\x9f\x98\x80-" +
                                                 std::to_string(::GetCurrentProcessId()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Dir() const { return Utf8(dir_); }
  size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }
  fs::path dir_;
};

TEST(WindowsPaths, JoinUsesBackslashAndDirNameKnowsBothSeparators) {
  EXPECT_EQ(PathSeparator(), '\\');
  struct Case {
    const char* a;
    const char* b;
    const char* joined;
  };
  const Case joins[] = {
      {"C:\\u\\.stratova", "plugins", "C:\\u\\.stratova\\plugins"},
      {"C:\\cfg\\", "config.json", "C:\\cfg\\config.json"},
      {"C:/cfg/", "config.json", "C:/cfg/config.json"},
      {"", "config.json", "config.json"},
      {".stratova", "", ".stratova"},
  };
  for (const auto& c : joins) EXPECT_EQ(JoinPath(c.a, c.b), c.joined) << c.a << " + " << c.b;
  EXPECT_EQ(DirName("C:\\u\\.cf\\config.json"), "C:\\u\\.cf");
  EXPECT_EQ(DirName("C:/u/config.json"), "C:/u");
  EXPECT_EQ(DirName("config.json"), "");
}

TEST_F(WindowsFileSystemTest, NonAsciiPathsSurviveEveryOperation) {
  auto& files = DiskFileSystem();
  const std::string names[] = {
      "config.json",
      "\xc3\xa9t\xc3\xa9.json",                  // été.json
      "\xe8\xa8\xad\xe5\xae\x9a.json",           // 設定.json
      "\xf0\x9f\x94\x91-key.pub",                // outside the basic plane
  };
  for (const auto& name : names) {
    const std::string dir = JoinPath(JoinPath(Dir(), "\xd0\xb4\xd0\xb8\xd1\x80"), "sub");  // дир\sub
    ASSERT_TRUE(files.MakeDirs(dir)) << name;
    EXPECT_TRUE(files.IsDirectory(dir));
    const std::string path = JoinPath(dir, name);
    ASSERT_TRUE(files.WriteFileAtomic(path, "first, longer text")) << name;
    ASSERT_TRUE(files.WriteFileAtomic(path, "second")) << name;
    ASSERT_TRUE(files.AppendFile(path, "+more")) << name;
    auto got = files.ReadFile(path);
    ASSERT_TRUE(got.has_value()) << name << ": " << got.error().message;
    EXPECT_EQ(*got, "second+more");
    EXPECT_TRUE(files.Exists(path));
    EXPECT_FALSE(files.IsDirectory(path));
    // The name on disk is the UTF-8 name, not a code-page rendering of it.
    EXPECT_TRUE(fs::exists(FromUtf8(path))) << name;
  }
}

TEST_F(WindowsFileSystemTest, AtomicWriteLeavesNoTemporaryOnSuccessOrFailure) {
  auto& files = DiskFileSystem();
  const std::string path = JoinPath(Dir(), "config.json");
  ASSERT_TRUE(files.WriteFileAtomic(path, "keep me"));
  EXPECT_EQ(Entries(), 1u);

  // A directory where the file should go makes the final replace fail
  // after the temporary file was written.
  const std::string taken = JoinPath(Dir(), "taken");
  ASSERT_TRUE(files.MakeDirs(JoinPath(taken, "child")));
  EXPECT_FALSE(files.WriteFileAtomic(taken, "data"));
  EXPECT_TRUE(files.IsDirectory(taken));
  EXPECT_EQ(Entries(), 2u) << "the temporary file must be removed";
  EXPECT_EQ(files.ReadFile(path).value(), "keep me");

  // A write into a missing directory fails and creates nothing.
  EXPECT_FALSE(files.WriteFileAtomic(JoinPath(JoinPath(Dir(), "missing"), "config.json"), "x"));
  EXPECT_EQ(Entries(), 2u);
}

TEST_F(WindowsFileSystemTest, ErrorsCarryErrnoCodesAndNameThePath) {
  auto& files = DiskFileSystem();
  const std::string missing = JoinPath(Dir(), "missing.json");
  auto r = files.ReadFile(missing);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().code, ENOENT);
  EXPECT_NE(r.error().message.find(missing), std::string::npos) << r.error().message;

  auto in_missing_dir = files.ReadFile(JoinPath(JoinPath(Dir(), "nodir"), "x"));
  ASSERT_FALSE(in_missing_dir.has_value());
  EXPECT_EQ(in_missing_dir.error().code, ENOENT);

  // A NUL would cut the path short and name another file.
  const std::string cut = JoinPath(Dir(), "config.json") + std::string(1, '\0') + "evil";
  ASSERT_TRUE(files.WriteFileAtomic(JoinPath(Dir(), "config.json"), "x"));
  auto nul = files.ReadFile(cut);
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error().code, EINVAL);
  EXPECT_FALSE(files.WriteFileAtomic(cut, "y"));
  EXPECT_EQ(files.ReadFile(JoinPath(Dir(), "config.json")).value(), "x");

  // MakeDirs over a file.
  auto over_file = files.MakeDirs(JoinPath(Dir(), "config.json"));
  ASSERT_FALSE(over_file.has_value());
  EXPECT_EQ(over_file.error().code, ENOTDIR);
}

TEST_F(WindowsFileSystemTest, MakeDirsAcceptsEitherSeparatorAndTrailingOnes) {
  auto& files = DiskFileSystem();
  const std::string mixed = Dir() + "/a\\b/c\\";
  ASSERT_TRUE(files.MakeDirs(mixed));
  EXPECT_TRUE(files.IsDirectory(JoinPath(JoinPath(JoinPath(Dir(), "a"), "b"), "c")));
  EXPECT_TRUE(files.MakeDirs(mixed)) << "an existing directory is no error";
  EXPECT_TRUE(files.Exists(Dir() + "\\a"));
}

}  // namespace
}  // namespace vt::platform
