/*
 * Checks that text stored through ProcessEnvironment() comes back byte for byte as UTF-8 and
 * reaches the Win32 wide API as the matching UTF-16, and that a variable holding an empty string
 * is told apart from a missing one. Both tests change the real environment of the test process and
 * leave variables set.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/env.h"

namespace vt::platform {
namespace {

TEST(WindowsEnvironment, ValuesTravelAsUtf8ThroughTheWideApi) {
  auto& env = ProcessEnvironment();
  struct Case {
    const char* name;
    std::string value;
  };
  const Case cases[] = {
      {"VT_TEST_PLAIN", "C:\\Users\\ana"},
      {"VT_TEST_UMLAUT", "C:\\Users\\J\xc3\xbcrgen"},                     // Jürgen
      {"VT_TEST_CJK", "D:\\\xe7\x94\xa8\xe6\x88\xb7\\\xf0\x9f\x98\x80"},  // 用户\😀
      {"VT_TEST_LONG", std::string(5000, 'x')},                           // beyond the first buffer
      {"VT_TEST_EMPTY", ""},
  };
  for (const auto& c : cases) {
    env.Set(c.name, c.value);
    const auto got = env.Get(c.name);
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(*got, c.value) << c.name;
  }
  // What other programs started from here see is the same text.
  wchar_t buf[64] = {0};
  // The call returns 0 on failure; the 15 characters expected here fit the 64-element buffer with
  // their terminator.
  ASSERT_GT(::GetEnvironmentVariableW(L"VT_TEST_UMLAUT", buf, 64), 0u);
  EXPECT_EQ(std::wstring(buf), L"C:\\Users\\J\u00fcrgen");
  // Names are the system's: without regard to case.
  EXPECT_EQ(env.Get("vt_test_plain").value_or("<unset>"), "C:\\Users\\ana");
}

TEST(WindowsEnvironment, UnsetDiffersFromEmpty) {
  auto& env = ProcessEnvironment();
  ::SetEnvironmentVariableW(L"VT_TEST_UNSET", nullptr);
  EXPECT_FALSE(env.Get("VT_TEST_UNSET").has_value());
  env.Set("VT_TEST_SET_EMPTY", "");
  EXPECT_EQ(env.Get("VT_TEST_SET_EMPTY"), std::optional<std::string>(""));
  // An empty name, or one containing '=', reads as unset.
  EXPECT_FALSE(env.Get("").has_value());
  EXPECT_FALSE(env.Get("A=B").has_value());
}

}  // namespace
}  // namespace vt::platform
