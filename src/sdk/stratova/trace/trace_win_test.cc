/*
 * Runs the trace logger against real files on Windows, once on a path that does not exist yet and
 * once on a file already readable by everyone. Both receive the same two messages, then their
 * contents and access lists are read back from disk. The old file must exist before NewLogger sees
 * its path, since the expected access list differs for new and existing files.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/testing/access_list_win.h"
#include "sdk/stratova/trace/trace.h"

namespace vt::sdk::stratova::trace {
namespace {

namespace fs = std::filesystem;

// Going through char8_t makes the path read the bytes as UTF-8; a plain char string would be read
// in the ANSI code page.
fs::path FromUtf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

std::string Utf8(const fs::path& p) {
  const auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

TEST(TraceLogger, FileOnDiskIsAppendedAndTheUsersAlone) {
  // A directory whose name is outside every ANSI code page.
  const fs::path dir =
      fs::temp_directory_path() /
      FromUtf8("vt-trace-test-\xc3\xa4\xe6\x97\xa5-" + std::to_string(::GetCurrentProcessId()));
  // Process ids get reused, and a leftover new.log would be appended to instead of created.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string fresh = Utf8(dir / "new.log");
  const std::string existing = Utf8(dir / "old.log");
  const std::string user = platform::testing::CurrentUserSid();
  ASSERT_FALSE(user.empty());
  // A file someone else made, readable by everyone.
  ASSERT_TRUE(
      platform::testing::CreateFileEveryoneMayRead(existing, FILE_ATTRIBUTE_NORMAL, "before\n"));

  auto& files = platform::DiskFileSystem();
  terminal::StringOutput err;
  for (const auto& path : {fresh, existing}) {
    auto logger = NewLogger(path, files, err);
    logger->Print({"one"});
    // %.0f rounds 12.4 to 12, which both expected texts rely on.
    logger->Printf("%s took %.0f ms\n", {"GET", 12.4});
  }
  EXPECT_EQ(files.ReadFile(fresh).value(), "one\nGET took 12 ms\n");
  EXPECT_EQ(files.ReadFile(existing).value(), "before\none\nGET took 12 ms\n");
  EXPECT_EQ(platform::testing::AllowedSids(fresh), (std::set<std::string>{user, "S-1-5-18"}))
      << "a new trace file is the user's and SYSTEM's only";
  EXPECT_TRUE(platform::testing::AllowedSids(existing).contains("S-1-1-0"))
      << "an existing file keeps its access list";
  EXPECT_EQ(err.text, "");
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace vt::sdk::stratova::trace
