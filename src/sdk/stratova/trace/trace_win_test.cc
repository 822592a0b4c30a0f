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
#include "sdk/stratova/trace/trace.h"

namespace vt::sdk::stratova::trace {
namespace {

namespace fs = std::filesystem;

fs::path FromUtf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

std::string Utf8(const fs::path& p) {
  const auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

std::string SidText(PSID sid) {
  LPSTR text = nullptr;
  if (!::ConvertSidToStringSidA(sid, &text)) return "";
  std::string out = text;
  ::LocalFree(text);
  return out;
}

// Whom the access list of `path` lets in.
std::set<std::string> Allowed(const std::string& path) {
  std::set<std::string> out;
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL dacl = nullptr;
  if (::GetNamedSecurityInfoW(FromUtf8(path).wstring().c_str(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &sd) != ERROR_SUCCESS) {
    return {"<unreadable>"};
  }
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* raw = nullptr;
    if (!::GetAce(dacl, i, &raw)) continue;
    auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
    if (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE) out.insert(SidText(&ace->SidStart));
  }
  ::LocalFree(sd);
  return out;
}

std::string CurrentUser() {
  HANDLE token = nullptr;
  std::string out;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return out;
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buf(size);
  if (::GetTokenInformation(token, TokenUser, buf.data(), size, &size)) {
    out = SidText(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid);
  }
  ::CloseHandle(token);
  return out;
}

TEST(TraceLogger, FileOnDiskIsAppendedAndTheUsersAlone) {
  // A directory whose name is outside every ANSI code page.
  const fs::path dir =
      fs::temp_directory_path() /
      FromUtf8("vt-trace-test-\xc3\xa4\xe6\x97\xa5-" + std::to_string(::GetCurrentProcessId()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string fresh = Utf8(dir / "new.log");
  const std::string existing = Utf8(dir / "old.log");
  const std::string user = CurrentUser();
  ASSERT_FALSE(user.empty());
  // A file someone else made, readable by everyone.
  const std::wstring sddl = L"D:P(A;;FA;;;" + FromUtf8(user).wstring() + L")(A;;FR;;;WD)";
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                     &sd, nullptr));
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  HANDLE h = ::CreateFileW(FromUtf8(existing).wstring().c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  ::LocalFree(sd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(h, "before\n", 7, &written, nullptr);
  ::CloseHandle(h);

  auto& files = platform::DiskFileSystem();
  terminal::StringOutput err;
  for (const auto& path : {fresh, existing}) {
    auto logger = NewLogger(path, files, err);
    logger->Print({"one"});
    logger->Printf("%s took %.0f ms\n", {"GET", 12.4});
  }
  EXPECT_EQ(files.ReadFile(fresh).value(), "one\nGET took 12 ms\n");
  EXPECT_EQ(files.ReadFile(existing).value(), "before\none\nGET took 12 ms\n");
  EXPECT_EQ(Allowed(fresh), (std::set<std::string>{user, "S-1-5-18"}))
      << "a new trace file is the user's and SYSTEM's only";
  EXPECT_TRUE(Allowed(existing).contains("S-1-1-0")) << "an existing file keeps its access list";
  EXPECT_EQ(err.text, "");
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace vt::sdk::stratova::trace
