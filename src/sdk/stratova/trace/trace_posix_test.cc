/*
 * Traces into real files in a temporary directory, one new and one already present, to check what
 * depends on the operating system: entries are appended, and the private mode applies when a file
 * is created but leaves an existing mode alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/file.h"
#include "sdk/stratova/trace/trace.h"

namespace vt::sdk::stratova::trace {
namespace {

TEST(TraceLogger, FileOnDiskIsAppendedAndPrivate) {
  // This must be a writable array, since mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/vt-trace-test-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const std::string fresh = dir + "/new.log";
  const std::string existing = dir + "/old.log";
  auto& fs = platform::DiskFileSystem();
  ASSERT_TRUE(fs.AppendFile(existing, "before\n", 0644));
  terminal::StringOutput err;
  for (const auto& path : {fresh, existing}) {
    auto logger = NewLogger(path, fs, err);
    logger->Print({"one"});
    logger->Printf("%s took %.0f ms\n", {"GET", 12.4});
  }
  EXPECT_EQ(fs.ReadFile(fresh).value(), "one\nGET took 12 ms\n");
  EXPECT_EQ(fs.ReadFile(existing).value(), "before\none\nGET took 12 ms\n");
  struct stat st {};
  ::stat(fresh.c_str(), &st);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ::stat(existing.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "an existing file keeps its mode";
  EXPECT_EQ(err.text, "");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vt::sdk::stratova::trace
