#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/console.h"

namespace vt::platform {
namespace {

// Puts a handle in place of a standard stream for one test.
class StdHandleSwap {
 public:
  StdHandleSwap(DWORD which, HANDLE h) : which_(which), old_(::GetStdHandle(which)) {
    ::SetStdHandle(which, h);
  }
  ~StdHandleSwap() { ::SetStdHandle(which_, old_); }
  StdHandleSwap(const StdHandleSwap&) = delete;
  StdHandleSwap& operator=(const StdHandleSwap&) = delete;

 private:
  DWORD which_;
  HANDLE old_;
};

std::string ReadAll(HANDLE h) {
  std::string out;
  char buf[512];
  DWORD n = 0;
  while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  return out;
}

const std::string kColoured =
    "\x1b[31;1mFAILED\x1b[0m\nr\xc3\xb8"
    "d \xe6\x97\xa5\xe6\x9c\xac\n";

TEST(WindowsConsole, PipesGetTheBytesUnchanged) {
  InitConsole();
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  {
    StdHandleSwap swap(STD_OUTPUT_HANDLE, write_end);
    EXPECT_FALSE(IsTerminal(Stream::kStdout));
    ASSERT_TRUE(WriteStream(Stream::kStdout, kColoured));
    // A character cut between two writes goes out as it came.
    ASSERT_TRUE(WriteStream(Stream::kStdout, "\xc3"));
    ASSERT_TRUE(WriteStream(Stream::kStdout, "\xa4"));
  }
  ::CloseHandle(write_end);
  EXPECT_EQ(ReadAll(read_end), kColoured + "\xc3\xa4") << "no CR before LF, sequences kept";
  ::CloseHandle(read_end);
  EXPECT_FALSE(WriteStream(Stream::kStdin, "x"));
}

TEST(WindowsConsole, PipedInputIsReadLineByLineWithCrLfAccepted) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  const std::string input = "y\r\nno\n  \xc3\xa4 kept  \r\nlast";
  DWORD written = 0;
  ASSERT_TRUE(
      ::WriteFile(write_end, input.data(), static_cast<DWORD>(input.size()), &written, nullptr));
  ::CloseHandle(write_end);
  StdHandleSwap swap(STD_INPUT_HANDLE, read_end);
  EXPECT_FALSE(IsTerminal(Stream::kStdin));
  EXPECT_EQ(ReadLine().value(), std::optional<std::string>("y"));
  EXPECT_EQ(ReadLine().value(), std::optional<std::string>("no"));
  // Hidden input from a pipe is a plain line, its blanks kept.
  EXPECT_EQ(ReadHiddenLine().value(), std::optional<std::string>("  \xc3\xa4 kept  "));
  EXPECT_EQ(ReadLine().value(), std::optional<std::string>("last"));
  EXPECT_EQ(ReadLine().value(), std::optional<std::string>());
  char c;
  EXPECT_EQ(ReadStream(&c, 1).value(), 0u) << "the end of a pipe is the end of input";
  ::CloseHandle(read_end);
}

TEST(WindowsConsoleDeathTest, AMissingStandardHandleIsHeldAndStaysClosed) {
  EXPECT_EXIT(
      {
        ::SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
        InitConsole();
        UINT findings = 0;
        HANDLE h = ::GetStdHandle(STD_OUTPUT_HANDLE);
        if (h == nullptr || h == INVALID_HANDLE_VALUE) findings |= 1;  // nothing holds it
        const auto written = WriteStream(Stream::kStdout, "x");
        if (written || written.error().code != EBADF) findings |= 2;  // the write went out
        if (!StreamFailure(Stream::kStdout)) findings |= 4;           // not kept
        if (!WriteStream(Stream::kStderr, "")) findings |= 8;         // the open one hurt
        ::ExitProcess(findings);
      },
      ::testing::ExitedWithCode(0), "");
}

// What a console screen buffer shows on its first line.
std::wstring FirstLine(HANDLE buffer) {
  wchar_t cells[80] = {0};
  DWORD n = 0;
  ::ReadConsoleOutputCharacterW(buffer, cells, 80, COORD{0, 0}, &n);
  std::wstring line(cells, n);
  while (!line.empty() && line.back() == L' ') line.pop_back();
  return line;
}

TEST(WindowsConsole, ConsoleWithoutColourProcessingGetsPlainUnicodeText) {
  ::AllocConsole();  // fails harmlessly when the process has one
  HANDLE buffer =
      ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer == INVALID_HANDLE_VALUE) {
    // Under wine a console exists only on a terminal; the Windows test run
    // starts this test once more on one and sets VT_REQUIRE_CONSOLE.
    char required[2] = {0};
    if (::GetEnvironmentVariableA("VT_REQUIRE_CONSOLE", required, 2) > 0) FAIL() << "no console";
    GTEST_SKIP() << "no console can be had here";
  }
  // A console that refuses virtual-terminal processing.
  ASSERT_TRUE(::SetConsoleMode(buffer, ENABLE_PROCESSED_OUTPUT));
  {
    StdHandleSwap swap(STD_OUTPUT_HANDLE, buffer);
    EXPECT_TRUE(IsTerminal(Stream::kStdout));
    ASSERT_TRUE(WriteStream(Stream::kStdout, "\x1b[31;1mFAILED\x1b[0m r\xc3\xb8"));
    ASSERT_TRUE(WriteStream(Stream::kStdout, "d \xe6\x97"));  // 日 cut in two
    ASSERT_TRUE(WriteStream(Stream::kStdout, "\xa5\xe6\x9c\xac"));
  }
  EXPECT_EQ(FirstLine(buffer), L"FAILED r\u00f8d \u65e5\u672c");
  ::CloseHandle(buffer);
}

}  // namespace
}  // namespace vt::platform
