#pragma once
// Test support on Windows: a file's access list read back, the current
// user's SID, and a file made the way another program would make it
// (readable by everyone).

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vt::platform::testing {

inline std::wstring WidePathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

inline std::string SidText(PSID sid) {
  LPSTR text = nullptr;
  if (!::ConvertSidToStringSidA(sid, &text)) return "";
  std::string out = text;
  ::LocalFree(text);
  return out;
}

struct Ace {
  std::string sid;
  ACCESS_MASK mask;
};

// The access list of a file or directory: whether it is protected from
// inheritance, and its allowing entries.
inline bool ReadAccessList(const std::string& path, bool& is_protected, std::vector<Ace>& aces) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL dacl = nullptr;
  if (::GetNamedSecurityInfoW(WidePathOf(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS) {
    return false;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(sd, &control, &revision);
  is_protected = (control & SE_DACL_PROTECTED) != 0;
  aces.clear();
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* raw = nullptr;
    if (!::GetAce(dacl, i, &raw)) continue;
    auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
    if (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE) {
      aces.push_back(Ace{SidText(&ace->SidStart), ace->Mask});
    }
  }
  ::LocalFree(sd);
  return true;
}

// Whom the access list of `path` lets in; {"<unreadable>"} when it cannot
// be read.
inline std::set<std::string> AllowedSids(const std::string& path) {
  bool is_protected = false;
  std::vector<Ace> aces;
  if (!ReadAccessList(path, is_protected, aces)) return {"<unreadable>"};
  std::set<std::string> out;
  for (const auto& ace : aces) out.insert(ace.sid);
  return out;
}

inline std::string CurrentUserSid() {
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

// A new file with a protected access list that gives the current user all
// access and everyone ("S-1-1-0") read access, holding `content`.
inline bool CreateFileEveryoneMayRead(const std::string& path, DWORD attributes,
                                      std::string_view content = {}) {
  const std::wstring sddl = L"D:P(A;;FA;;;" + WidePathOf(CurrentUserSid()) + L")(A;;FR;;;WD)";
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd,
                                                              nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  HANDLE h = ::CreateFileW(WidePathOf(path).c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW, attributes,
                           nullptr);
  ::LocalFree(sd);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      content.empty() ||
      (::WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
       written == content.size());
  ::CloseHandle(h);
  return ok;
}

}  // namespace vt::platform::testing
