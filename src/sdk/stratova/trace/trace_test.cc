/*
 * Drives the loggers against an in-memory file system and a string output, so each test can
 * compare the exact text that reached a target. The tests cover the choice of sink, the fallback
 * to standard error, the form of entries and the process-wide sink. That last one is shared state,
 * so the test that sets it also resets it.
 */
#include "sdk/stratova/trace/trace.h"

#include <gtest/gtest.h>

#include "platform/fake_file_system.h"

namespace vt::sdk::stratova::trace {
namespace {

TEST(TraceLogger, SettingChoosesTheTarget) {
  enum Target { kOff, kStderr, kFile };
  struct Case {
    std::string setting;
    Target target;
    std::string file;
  };
  const Case cases[] = {
      {"", kOff, ""},
      {"false", kOff, ""},
      {"FALSE", kOff, ""},
      {"true", kStderr, ""},
      {"TRUE", kStderr, ""},
      {"True", kStderr, ""},
      {" true", kFile, " true"},                      // a blank makes it a file name
      {"/logs/Trace.LOG", kFile, "/logs/Trace.LOG"},  // case kept
  };
  for (const auto& c : cases) {
    platform::FakeFileSystem fs;
    // The directory has to exist for the /logs case; the next test leaves its directory out to
    // make opening fail.
    fs.MakeDirs("/logs", 0700);
    terminal::StringOutput err;
    auto logger = NewLogger(c.setting, fs, err);
    logger->Println({"Failing with error: ", "boom"});
    // Two blanks: one ends the first text, the other is put between the values by Println.
    const std::string entry = "Failing with error:  boom\n";
    EXPECT_EQ(err.text, c.target == kStderr ? entry : "") << c.setting;
    if (c.target == kFile) {
      ASSERT_NE(fs.Data(c.file), nullptr) << c.setting;
      EXPECT_EQ(*fs.Data(c.file), entry);
      EXPECT_EQ(fs.files[c.file].mode, 0600u);
    } else {
      EXPECT_TRUE(fs.files.empty()) << c.setting;
    }
  }
}

TEST(TraceLogger, UnopenableFileGivesNoticeThenTracesToStderr) {
  platform::FakeFileSystem fs;
  terminal::StringOutput err;
  // The percent signs would garble the notice if the path ever went through printf-style
  // formatting. The notice already ends in a line break, so none is added.
  auto logger = NewLogger("/no%sdir/trace%d.log", fs, err);
  logger->Print({"later entry"});
  EXPECT_EQ(err.text,
            "An error occurred when creating log file '/no%sdir/trace%d.log':\n"
            "create /no%sdir/trace%d.log: no such file or directory\n\n"
            "later entry\n");
}

TEST(TraceLogger, EntryForms) {
  struct Case {
    std::function<void(Printer&)> write;
    std::string entry;
  };
  const Case cases[] = {
      {[](Printer& p) {
         p.Print({"a", "b"});
       },
       "a"
       "b\n"},
      {[](Printer& p) {
         p.Print({1, 2, "x", 3});
       },
       "1 2x3\n"},
      {[](Printer& p) {
         p.Println({"a", "b"});
       },
       "a b\n"},
      {[](Printer& p) { p.Printf("ends with a break\n"); }, "ends with a break\n"},
      {[](Printer& p) { p.Printf("100%% of %s", {"it"}); }, "100% of it\n"},
      {[](Printer& p) { p.Print({"token=abc&x=1"}); }, "token=[PRIVATE DATA HIDDEN]&x=1\n"},
  };
  for (const auto& c : cases) {
    std::string written;
    int writes = 0;
    // Counting calls as well as text catches an entry whose line break is written separately,
    // which could let another thread's entry slip in between.
    LineLogger logger([&](std::string_view e) {
      written.append(e);
      ++writes;
    });
    c.write(logger);
    EXPECT_EQ(written, c.entry);
    EXPECT_EQ(writes, 1) << "one write per entry";
  }
}

TEST(TraceLogger, ProcessSinkIsSilentUntilSet) {
  TraceLogger().Print({"dropped"});
  std::string written;
  SetTraceLogger(std::make_unique<LineLogger>([&](std::string_view e) { written.append(e); }));
  TraceLogger().Print({"kept"});
  // The sink holds a reference to the local string, so it must be removed before the test returns.
  // Passing null restores the silent sink.
  SetTraceLogger(nullptr);
  TraceLogger().Print({"dropped again"});
  EXPECT_EQ(written, "kept\n");
}

}  // namespace
}  // namespace vt::sdk::stratova::trace
