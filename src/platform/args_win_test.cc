/*
 * Checks argument handling end to end by starting this same test program as a child with a
 * non-ASCII command line. An environment variable names the output file and also switches the
 * child test on; without it that test skips itself. The child writes what ProgramArguments
 * returned, and the parent waits, reads the file back and compares.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/args.h"
#include "platform/env.h"
#include "platform/file.h"

namespace vt::platform {
namespace {

constexpr const char* kChildOutput = "VT_ARGS_CHILD_OUTPUT";

// Run by ProgramArguments.NonAsciiArgumentsSurviveTheWideCommandLine in a
// child process: writes the arguments it received, one per line.
TEST(ProgramArgumentsChild, WritesItsArguments) {
  const auto out = ProcessEnvironment().Get(kChildOutput);
  if (!out || out->empty()) GTEST_SKIP() << "only run as the child of another test";
  std::string text;
  // With no argv to fall back on, the texts can only come from the wide command line.
  for (const auto& a : ProgramArguments(0, nullptr)) text += a + "\n";
  ASSERT_TRUE(DiskFileSystem().WriteFileAtomic(*out, text));
}

std::wstring Wide(const std::string& s) {
  // The first call measures and the second fills. The length is passed explicitly, so no
  // terminator is counted.
  std::wstring w(static_cast<size_t>(::MultiByteToWideChar(CP_UTF8, 0, s.data(),
                                                           static_cast<int>(s.size()), nullptr, 0)),
                 L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(),
                        static_cast<int>(w.size()));
  return w;
}

TEST(ProgramArguments, NonAsciiArgumentsSurviveTheWideCommandLine) {
  wchar_t exe[MAX_PATH * 4] = {0};
  ASSERT_GT(::GetModuleFileNameW(nullptr, exe, MAX_PATH * 4), 0u);
  wchar_t tmp[MAX_PATH + 1] = {0};
  ASSERT_GT(::GetTempPathW(MAX_PATH + 1, tmp), 0u);
  const std::wstring out =
      std::wstring(tmp) + L"vt-args-" + std::to_wstring(::GetCurrentProcessId()) + L".txt";

  // The command line as a host on Windows would build it.
  const std::wstring command =
      L"\"" + std::wstring(exe) +
      L"\" --gtest_filter=ProgramArgumentsChild.* key-create "
      L"@C:\\Users\\J\u00fcrgen\\\u9375.pub \"--name=caf\u00e9 \U0001F600\" "
      L"\"quoted \\\"inner\\\"\" trailing\\\\";
  // CreateProcessW may write into its command line, so it gets a mutable, terminated copy.
  std::vector<wchar_t> line(command.begin(), command.end());
  line.push_back(L'\0');
  ::SetEnvironmentVariableW(Wide(kChildOutput).c_str(), out.c_str());
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The null environment argument makes the child inherit this process's variables. The output
  // variable is therefore set just before and removed right after, ahead of the assertion, so a
  // failed start doesn't leave it behind.
  const BOOL started =
      ::CreateProcessW(exe, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  ::SetEnvironmentVariableW(Wide(kChildOutput).c_str(), nullptr);
  ASSERT_TRUE(started);
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  // Starts as a failure, so an exit code that can't be read isn't taken for success.
  DWORD code = 1;
  ::GetExitCodeProcess(pi.hProcess, &code);
  ::CloseHandle(pi.hProcess);
  ::CloseHandle(pi.hThread);
  ASSERT_EQ(code, 0u);

  std::string out_utf8(static_cast<size_t>(::WideCharToMultiByte(CP_UTF8, 0, out.c_str(), -1,
                                                                 nullptr, 0, nullptr, nullptr)),
                       '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, out.c_str(), -1, out_utf8.data(),
                        static_cast<int>(out_utf8.size()), nullptr, nullptr);
  // Measuring with length -1 counted the terminator, which is dropped here.
  out_utf8.pop_back();
  auto text = DiskFileSystem().ReadFile(out_utf8);
  ::DeleteFileW(out.c_str());
  ASSERT_TRUE(text.has_value()) << text.error().message;
  std::vector<std::string> got;
  std::istringstream in(*text);
  for (std::string a; std::getline(in, a);) got.push_back(a);
  // The program's path and the six arguments wanted below.
  ASSERT_EQ(got.size(), 7u) << *text;
  // \" inside quotes yields a plain quote, while backslashes not followed by a quote stay as they
  // are, so both trailing ones survive.
  const std::vector<std::string> want = {
      "--gtest_filter=ProgramArgumentsChild.*",
      "key-create",
      "@C:\\Users\\J\xc3\xbcrgen\\\xe9\x8d\xb5.pub",
      "--name=caf\xc3\xa9 \xf0\x9f\x98\x80",
      "quoted \"inner\"",
      "trailing\\\\",
  };
  // The program's path differs between machines and is left out.
  EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.end()), want);
}

}  // namespace
}  // namespace vt::platform
