/*
 * Tests the Windows file system on real files: path handling, atomic replace, bounded reads, error
 * codes, access lists and links. Paths go to the code under test as UTF-8 strings, while the
 * checks go through std::filesystem and the Windows API on wide names, so a wrong conversion shows
 * up as a missing file. The fixture's directory has a non-ASCII name, which puts every test using
 * it through that conversion. Several tests count directory entries to prove that no temporary
 * file stays behind.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/testing/access_list_win.h"
#include "platform/testing/read_case.h"

namespace vt::platform {
namespace {

namespace fs = std::filesystem;

// Goes through u8string because string() would convert to the ANSI code page and could not
// represent every name.
std::string Utf8(const fs::path& p) {
  const auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

// The char8_t string marks the bytes as UTF-8; a path built from a plain std::string would be read
// in the ANSI code page.
fs::path FromUtf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

class WindowsFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A directory whose own name is outside every ANSI code page.
    dir_ =
        fs::temp_directory_path() / FromUtf8("vt-file-test-\xc3\xa4\xe6\x97\xa5\xf0\x9f\x98\x80-" +
                                             std::to_string(::GetCurrentProcessId()));
    // The name holds only the process id, so tests in one process reuse it, and a killed run with
    // the same id may have left it behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // With an error code, a failed cleanup does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Dir() const { return Utf8(dir_); }
  // Counts direct entries only; what lies in subdirectories is not included.
  size_t Entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }
  fs::path dir_;
};

TEST(WindowsPaths, JoinUsesBackslashAndDirNameKnowsBothSeparators) {
  EXPECT_EQ(PathSeparator(), '\\');
  struct Case {
    const char* a;
    const char* b;
    const char* joined;
  };
  // A separator is added only where the first part does not already end in one, of either kind,
  // and an empty part adds none. Existing slashes are kept as given, not turned into backslashes.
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
  // Without a separator there is no directory part, so the result is empty rather than ".".
  EXPECT_EQ(DirName("config.json"), "");
}

TEST_F(WindowsFileSystemTest, NonAsciiPathsSurviveEveryOperation) {
  auto& files = DiskFileSystem();
  const std::string names[] = {
      "config.json",
      "\xc3\xa9t\xc3\xa9.json",         // été.json
      "\xe8\xa8\xad\xe5\xae\x9a.json",  // 設定.json
      "\xf0\x9f\x94\x91-key.pub",       // outside the basic plane
  };
  for (const auto& name : names) {
    const std::string dir =
        JoinPath(JoinPath(Dir(), "\xd0\xb4\xd0\xb8\xd1\x80"), "sub");  // дир\sub
    // The directory is the same in each round, so from the second name on this also covers a
    // directory that already exists.
    ASSERT_TRUE(files.MakeDirs(dir)) << name;
    EXPECT_TRUE(files.IsDirectory(dir));
    const std::string path = JoinPath(dir, name);
    ASSERT_TRUE(files.WriteFileAtomic(path, "first, longer text")) << name;
    ASSERT_TRUE(files.WriteFileAtomic(path, "second")) << name;
    ASSERT_TRUE(files.AppendFile(path, "+more")) << name;
    auto got = files.ReadFile(path);
    ASSERT_TRUE(got.has_value()) << name << ": " << got.error().message;
    // The append must land on the replaced content: "second" plus "+more", with nothing left of
    // the first text.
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
  // A save killed before its rename leaves its temporary behind; the next
  // save takes it over, so kills never pile files up.
  ASSERT_TRUE(files.AppendFile(path + ".tmp", "half a save", 0600));
  // The leftover's name above must match the one TempName builds, the target plus ".tmp". The save
  // deletes that file and creates it anew; under another name it would survive and the count would
  // be 2.
  ASSERT_TRUE(files.WriteFileAtomic(path, "keep me"));
  EXPECT_EQ(Entries(), 1u) << "the killed save's temporary must be gone";

  // A directory where the file should go makes the final replace fail
  // after the temporary file was written.
  const std::string taken = JoinPath(Dir(), "taken");
  ASSERT_TRUE(files.MakeDirs(JoinPath(taken, "child")));
  // The move is refused, and ReplaceWithRetry returns at once when it sees a directory at the
  // target instead of using up its second of retries.
  EXPECT_FALSE(files.WriteFileAtomic(taken, "data"));
  EXPECT_TRUE(files.IsDirectory(taken));
  // The two entries are config.json and "taken".
  EXPECT_EQ(Entries(), 2u) << "the temporary file must be removed";
  EXPECT_EQ(files.ReadFile(path).value(), "keep me");

  // A write into a missing directory fails and creates nothing.
  EXPECT_FALSE(files.WriteFileAtomic(JoinPath(JoinPath(Dir(), "missing"), "config.json"), "x"));
  // Here the temporary itself cannot be created: deleting a leftover reports a missing path, which
  // is tolerated, and the CREATE_NEW that follows fails.
  EXPECT_EQ(Entries(), 2u);
}

TEST_F(WindowsFileSystemTest, ReadRegularFileRefusesPipesDevicesAndBigFilesWithoutWaiting) {
  auto& files = DiskFileSystem();
  constexpr size_t kMax = 8;
  const std::string fits = JoinPath(Dir(), "fits.json");
  ASSERT_TRUE(files.WriteFileAtomic(fits, std::string(kMax, 'x')));
  const std::string over = JoinPath(Dir(), "over.json");
  ASSERT_TRUE(files.WriteFileAtomic(over, std::string(kMax + 1, 'x')));
  // A pipe with a server that never writes: a read of it would wait for ever.
  const std::string pipe = "\\\\.\\pipe\\vt-file-test-" + std::to_string(::GetCurrentProcessId());
  // Widening byte by byte is enough because the pipe's name is pure ASCII.
  const std::wstring wpipe(pipe.begin(), pipe.end());
  // An outbound pipe can be opened by a client for reading, so the refusal has to come from the
  // check of the handle's type and not from a failed open.
  HANDLE server =
      ::CreateNamedPipeW(wpipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);

  // The 9-byte file is refused by the size read from its handle, before any content is read. NUL
  // opens without trouble but is a character device, not a disk file.
  const testing::ReadCase cases[] = {
      {"a file of the largest size", fits, std::string(kMax, 'x'), ""},
      {"one byte more", over, std::nullopt, "read " + over + ": larger than 8 bytes"},
      {"the null device", "NUL", std::nullopt, "open NUL: not a regular file"},
      {"a pipe nobody writes to", pipe, std::nullopt, "open " + pipe + ": not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = files.ReadRegularFile(c.path, kMax);
    testing::ExpectRead(c, got);
  }
  ::CloseHandle(server);
}

TEST_F(WindowsFileSystemTest, ErrorsCarryErrnoCodesAndNameThePath) {
  auto& files = DiskFileSystem();
  const std::string missing = JoinPath(Dir(), "missing.json");
  auto r = files.ReadFile(missing);
  ASSERT_FALSE(r.has_value());
  // Codes are errno values, not Windows error numbers, so callers can compare them the same way on
  // each platform.
  EXPECT_EQ(r.error().code, ENOENT);
  EXPECT_NE(r.error().message.find(missing), std::string::npos) << r.error().message;

  auto in_missing_dir = files.ReadFile(JoinPath(JoinPath(Dir(), "nodir"), "x"));
  ASSERT_FALSE(in_missing_dir.has_value());
  // Windows reports a missing directory with a different error than a missing file; both must
  // arrive as ENOENT.
  EXPECT_EQ(in_missing_dir.error().code, ENOENT);

  // A NUL would cut the path short and name another file.
  const std::string cut = JoinPath(Dir(), "config.json") + std::string(1, '\0') + "evil";
  ASSERT_TRUE(files.WriteFileAtomic(JoinPath(Dir(), "config.json"), "x"));
  // The path has to be refused while its full length is known, since the Windows calls stop at the
  // first NUL and would open config.json.
  auto nul = files.ReadFile(cut);
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error().code, EINVAL);
  EXPECT_FALSE(files.WriteFileAtomic(cut, "y"));
  // Still "x": the refused write did not reach the file named by the part before the NUL.
  EXPECT_EQ(files.ReadFile(JoinPath(Dir(), "config.json")).value(), "x");

  // MakeDirs over a file.
  auto over_file = files.MakeDirs(JoinPath(Dir(), "config.json"));
  ASSERT_FALSE(over_file.has_value());
  // MakeDirs finds the existing file by its attributes and reports ERROR_DIRECTORY itself, which
  // maps to ENOTDIR.
  EXPECT_EQ(over_file.error().code, ENOTDIR);
}

TEST_F(WindowsFileSystemTest, MakeDirsAcceptsEitherSeparatorAndTrailingOnes) {
  auto& files = DiskFileSystem();
  // MakeDirs first strips the trailing backslash, then cuts at the last separator of either kind
  // and calls itself for the parent, so a, b and c are made in that order.
  const std::string mixed = Dir() + "/a\\b/c\\";
  ASSERT_TRUE(files.MakeDirs(mixed));
  EXPECT_TRUE(files.IsDirectory(JoinPath(JoinPath(JoinPath(Dir(), "a"), "b"), "c")));
  EXPECT_TRUE(files.MakeDirs(mixed)) << "an existing directory is no error";
  EXPECT_TRUE(files.Exists(Dir() + "\\a"));
}

// Holds a file open the way an editor or a virus scanner does (no sharing
// for deletion) for a while, from another thread.
class FileHolder {
 public:
  // The file is open by the time the constructor returns; the thread only waits and closes it. A
  // test can therefore start its write at once without racing the open. Sharing for reading only
  // is what blocks the replace while other readers still get in.
  FileHolder(const std::string& path, std::chrono::milliseconds hold) {
    h_ = ::CreateFileW(FromUtf8(path).wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h_ != INVALID_HANDLE_VALUE) {
      thread_ = std::thread([this, hold] {
        std::this_thread::sleep_for(hold);
        ::CloseHandle(h_);
      });
    }
  }
  // The thread uses this object's handle, so it must end before the object does. The destructor
  // therefore blocks for the rest of the hold time.
  ~FileHolder() {
    if (thread_.joinable()) thread_.join();
  }
  // Tells whether the open succeeded, not whether the file is still held: the thread closes the
  // handle without resetting it.
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
  std::thread thread_;
};

TEST_F(WindowsFileSystemTest, ReplaceWaitsForAReaderToLetGoThenGivesUp) {
  auto& files = DiskFileSystem();
  const std::string path = JoinPath(Dir(), "config.json");
  ASSERT_TRUE(files.WriteFileAtomic(path, "old login"));
  {
    FileHolder reader(path, std::chrono::milliseconds(300));
    ASSERT_TRUE(reader.ok());
    // The pauses double from 10 ms, so tries come at about 0, 10, 30, 70, 150 and 310 ms; the one
    // at 310 ms is the first after the 300 ms hold.
    auto r = files.WriteFileAtomic(path, "rotated login");
    ASSERT_TRUE(r.has_value()) << r.error().message;
  }
  EXPECT_EQ(files.ReadFile(path).value(), "rotated login");

  // A file that stays held: the write fails after about a second, the old
  // file is whole and no temporary file is left behind.
  FileHolder stubborn(path, std::chrono::milliseconds(4000));
  ASSERT_TRUE(stubborn.ok());
  const auto start = std::chrono::steady_clock::now();
  auto r = files.WriteFileAtomic(path, "lost");
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r.has_value());
  // The lock must surface as EACCES, the last error once the retries are used up.
  EXPECT_EQ(r.error().code, EACCES) << r.error().message;
  // The pauses add up to 1000 ms, the last one cut from 640 to 370. The bound leaves room for a
  // slow machine yet stays below the 4 s hold, so the write must have given up rather than waited
  // for the release.
  EXPECT_LT(took, std::chrono::seconds(3));
  // Readable even while held, because the holder shares the file for reading and ReadFile asks for
  // nothing more.
  EXPECT_EQ(files.ReadFile(path).value(), "rotated login");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(WindowsFileSystemTest, NewPrivateFilesAndDirectoriesAreTheUsersAndSystemsOnly) {
  auto& files = DiskFileSystem();
  const std::string user = testing::CurrentUserSid();
  ASSERT_FALSE(user.empty());
  const std::string dir = JoinPath(JoinPath(Dir(), "shared"), "cfg");
  // Creates both "shared" and "cfg", so the loop below can check a parent made on the way as well
  // as the directory asked for.
  ASSERT_TRUE(files.MakeDirs(dir));
  const std::string config = JoinPath(dir, "config.json");
  ASSERT_TRUE(files.WriteFileAtomic(config, "{}"));
  const std::string trace = JoinPath(Dir(), "trace.log");
  ASSERT_TRUE(files.AppendFile(trace, "entry\n"));
  // Covers each way of creating something: a directory, its parent, a file made through a replace
  // and one made by an append.
  for (const std::string& path : {JoinPath(Dir(), "shared"), dir, config, trace}) {
    bool is_protected = false;
    std::vector<testing::Ace> aces;
    ASSERT_TRUE(testing::ReadAccessList(path, is_protected, aces)) << path;
    // Whom the list lets in, in any order (wine keeps only what a Unix mode
    // can say, and rebuilds the list from that).
    std::set<std::string> allowed;
    for (const auto& ace : aces) {
      allowed.insert(ace.sid);
      // The mask must contain every bit of full control; comparing after the AND ignores bits
      // outside it.
      EXPECT_EQ(ace.mask & FILE_ALL_ACCESS, FILE_ALL_ACCESS) << path << ": " << ace.sid;
    }
    // S-1-5-18 is the well-known identifier of SYSTEM. Comparing whole sets catches an extra entry
    // as well as a missing one.
    EXPECT_EQ(allowed, (std::set<std::string>{user, "S-1-5-18"}))
        << path << ": the user and SYSTEM only";
  }
}

TEST_F(WindowsFileSystemTest, ReplacingKeepsTheFilesAccessListAndAttributes) {
  auto& files = DiskFileSystem();
  const std::string path = JoinPath(Dir(), "config.json");
  // A file someone else made, readable by everyone, and hidden.
  ASSERT_TRUE(testing::CreateFileEveryoneMayRead(path, FILE_ATTRIBUTE_HIDDEN));

  // The replacement is a new file, so nothing carries over by itself: the access list is copied
  // from the old file when the temporary is created, and the attributes are set again after the
  // rename.
  ASSERT_TRUE(files.WriteFileAtomic(path, "new"));
  EXPECT_EQ(files.ReadFile(path).value(), "new");
  // S-1-1-0 is the well-known identifier of Everyone.
  EXPECT_TRUE(testing::AllowedSids(path).contains("S-1-1-0"))
      << "everyone may still read it, as before";
  const DWORD attrs = ::GetFileAttributesW(FromUtf8(path).wstring().c_str());
  EXPECT_NE(attrs & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(WindowsFileSystemTest, ReplacingThroughASymbolicLinkKeepsTheLink) {
  auto& files = DiskFileSystem();
  const std::string real_dir = JoinPath(Dir(), "real");
  ASSERT_TRUE(files.MakeDirs(real_dir));
  const std::string real = JoinPath(real_dir, "config.json");
  ASSERT_TRUE(files.WriteFileAtomic(real, "old"));
  const std::string link = JoinPath(Dir(), "config.json");
  // Creating links takes developer mode or a privilege on Windows; wine 8
  // reports success and makes none.
  if (!::CreateSymbolicLinkW(FromUtf8(link).wstring().c_str(), FromUtf8(real).wstring().c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
      !fs::is_symlink(FromUtf8(link))) {
    GTEST_SKIP() << "no symbolic links can be made here";
  }
  // ReplaceTarget resolves the link first, so the temporary is made in the "real" directory and
  // renamed over the file there. Renaming onto the link's own path would put a plain file in its
  // place.
  ASSERT_TRUE(files.WriteFileAtomic(link, "new"));
  EXPECT_TRUE(fs::is_symlink(FromUtf8(link)));
  EXPECT_EQ(files.ReadFile(real).value(), "new");
  EXPECT_EQ(files.ReadFile(link).value(), "new");
  // The two entries are the "real" directory and the link.
  EXPECT_EQ(Entries(), 2u) << "no temporary file beside the link";
  EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(FromUtf8(real_dir)), {})), 1u);
}

}  // namespace
}  // namespace vt::platform
