/*
 * Runs DiskPersistor through loads, saves and locked updates, mostly against a FakeFileSystem
 * whose failures are switched on per path, and at the end against a real scratch directory. The
 * table tests build a fresh file system for each row, so nothing passes between rows, and then
 * compare the result with the bytes, write counts and event order that the fake recorded.
 * TextRecord is the data being stored, with text that shows directly what was read or written. The
 * last test repeats one save with memory failures that start a little later each round, until a
 * round meets none.
 */
#include "sdk/stratova/configuration/persistor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "platform/fake_file_system.h"
#include "platform/testing/failing_allocator.h"
#include "platform/testing/temp_dir.h"

namespace vt::sdk::stratova::configuration {
namespace {

// A record whose bytes are a fixed text; Unmarshal accepts only JSON-ish
// text starting with '{'.
class TextRecord final : public DataInterface {
 public:
  platform::Result<std::string> Marshal() override {
    if (fail_marshal) return std::unexpected(platform::Error{0, "cannot encode"});
    return text;
  }
  platform::Result<void> Unmarshal(std::string_view data) override {
    // The text is replaced only after this check, so a refused load leaves the record as it was;
    // LoadOutcomes relies on that when it expects "{}" after "not json".
    if (!data.starts_with("{")) return std::unexpected(platform::Error{0, "invalid JSON"});
    text = std::string(data);
    return {};
  }
  // Also the content a missing file gets, since Load creates the file from the record.
  std::string text = "{}";
  bool fail_marshal = false;
};

constexpr const char* kPath = "/home/u/.stratova/config.json";

TEST(DiskPersistor, LoadOutcomes) {
  struct Case {
    const char* name;
    std::function<void(platform::FakeFileSystem&)> setup;
    bool ok;
    std::optional<std::string> file_after;  // nullopt: no file
    // Counts attempts, not successes: the row whose creation fails expects 1 although no file
    // results.
    int writes;
    std::string record_after;
  };
  // The two size rows sit on either side of the limit: "{" and kMaxFileSize - 1 blanks make
  // exactly kMaxFileSize bytes and load, while one blank more is refused. Each refusing row
  // expects the record still at "{}".
  const Case cases[] = {
      {"missing file in missing directory is created from the record", [](auto&) {}, true, "{}", 1,
       "{}"},
      {"existing file is read", [](auto& fs) { fs.Put(kPath, R"({"a":1})"); }, true, R"({"a":1})",
       0, R"({"a":1})"},
      {"undecodable file is reported and kept", [](auto& fs) { fs.Put(kPath, "not json"); }, false,
       "not json", 0, "{}"},
      {"refused read is reported and not overwritten",
       [](auto& fs) {
         fs.Put(kPath, R"({"keep":1})");
         // Only Load's read is refused; the check through Data still sees the bytes and can prove
         // that the record was not written over them.
         fs.fail_read.insert(kPath);
       },
       false, R"({"keep":1})", 0, "{}"},
      {"failed creation of the missing file is reported",
       [](auto& fs) { fs.fail_write.insert(kPath); }, false, std::nullopt, 1, "{}"},
      {"directory that cannot be made stops the load",
       [](auto& fs) { fs.fail_mkdir.insert("/home/u/.stratova"); }, false, std::nullopt, 0, "{}"},
      {"a FIFO or device in the file's place is reported and kept",
       [](auto& fs) { fs.not_regular.insert(kPath); }, false, std::nullopt, 0, "{}"},
      {"a file of the largest size is read",
       [](auto& fs) { fs.Put(kPath, "{" + std::string(kMaxFileSize - 1, ' ')); }, true,
       "{" + std::string(kMaxFileSize - 1, ' '), 0, "{" + std::string(kMaxFileSize - 1, ' ')},
      {"a larger file is reported and kept",
       [](auto& fs) { fs.Put(kPath, "{" + std::string(kMaxFileSize, ' ')); }, false,
       "{" + std::string(kMaxFileSize, ' '), 0, "{}"},
  };
  for (const auto& c : cases) {
    platform::FakeFileSystem fs;
    c.setup(fs);
    DiskPersistor p(kPath, fs);
    TextRecord rec;
    EXPECT_EQ(p.Load(rec).has_value(), c.ok) << c.name;
    // Data gives null where there is no file, which becomes nullopt here to match file_after.
    const std::string* data = fs.Data(kPath);
    EXPECT_EQ(data ? std::optional<std::string>(*data) : std::nullopt, c.file_after) << c.name;
    EXPECT_EQ(fs.writes[kPath], c.writes) << c.name;
    EXPECT_EQ(rec.text, c.record_after) << c.name;
  }
}

// This form of Update takes a look and then a change. The look rewrites the file in spite of the
// lock, so the change must be given "{theirs}", read anew, and the result must be "{theirs}+mine"
// rather than "{before}+mine".
TEST(DiskPersistor, SlowUpdateReadsAgainUnderTheSameLock) {
  // A std::string, because "lock " + path below needs one; two char pointers cannot be added.
  const std::string path = kPath;
  platform::FakeFileSystem fs;
  fs.Put(kPath, "{before}");
  DiskPersistor p(kPath, fs);
  std::optional<std::string> looked, changed;
  auto saved = p.Update(
      [&](const std::optional<std::string>& now) -> platform::Result<bool> {
        looked = now;
        EXPECT_TRUE(fs.held.contains(kPath)) << "other runs wait meanwhile";
        // Another program that takes no lock rewrites the file.
        fs.files[kPath].data = "{theirs}";
        // Marks the look in the event list, so that the expected order shows one read before it
        // and one after it, all between lock and unlock.
        fs.events.push_back("answer");
        return true;
      },
      [&](const std::optional<std::string>& now) -> platform::Result<std::optional<std::string>> {
        changed = now;
        return *now + "+mine";
      });
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(looked, "{before}");
  EXPECT_EQ(changed, "{theirs}");
  EXPECT_EQ(fs.files.at(kPath).data, "{theirs}+mine");
  EXPECT_EQ(fs.events,
            (std::vector<std::string>{"lock " + path, "read " + path, "answer", "read " + path,
                                      "write " + path, "unlock " + path}));
}

// Each row starts from a file holding "{}" and, except for the first, spoils it. A look that
// answers false ends the update as a success with nothing written, while a file that could not be
// saved afterwards fails the update before the look is called.
TEST(DiskPersistor, SlowUpdateLooksOnlyAtAFileThatCanBeSaved) {
  struct Case {
    const char* name;
    std::function<void(platform::FakeFileSystem&)> setup;
    bool go_on;  // what the look answers
    bool looked, ok;
  };
  const Case cases[] = {
      {"a look that stops writes nothing", [](auto&) {}, false, true, true},
      {"a file that cannot be saved is not looked at", [](auto& fs) { fs.full.insert(kPath); },
       true, false, false},
      {"nor one that is no regular file",
       [](auto& fs) {
         // The regular file goes first, so that the path is left only as something that is not a
         // regular file.
         fs.files.erase(kPath);
         fs.not_regular.insert(kPath);
       },
       true, false, false},
      {"nor one that is too large",
       [](auto& fs) { fs.files[kPath].data = std::string(kMaxFileSize + 1, ' '); }, true, false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FakeFileSystem fs;
    fs.Put(kPath, "{}");
    c.setup(fs);
    bool looked = false;
    auto r = DiskPersistor(kPath, fs).Update(
        [&](const std::optional<std::string>&) -> platform::Result<bool> {
          looked = true;
          return c.go_on;
        },
        [&](const std::optional<std::string>&) -> platform::Result<std::optional<std::string>> {
          // Would be written if an update got this far; the write count of 0 below shows that none
          // does.
          return std::string("{new}");
        });
    EXPECT_EQ(r.has_value(), c.ok);
    EXPECT_EQ(looked, c.looked);
    EXPECT_EQ(fs.writes[kPath], 0);
    // The lock must be given back on the refusing paths as well as after a look that stops.
    EXPECT_TRUE(fs.held.empty());
  }
}

// A change that answers nullopt asks for no write, and that counts as success. The form without a
// look reads once, the form with one reads before the look and again before the change, and
// neither event list holds a write.
TEST(DiskPersistor, AChangeThatWantsNoWriteLeavesTheFile) {
  const std::string path = kPath;
  const auto keep =
      [](const std::optional<std::string>&) -> platform::Result<std::optional<std::string>> {
    return std::nullopt;
  };
  struct Case {
    const char* name;
    bool slow;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"a change alone", false, {"lock " + path, "read " + path, "unlock " + path}},
      {"a change after a look",
       true,
       {"lock " + path, "read " + path, "read " + path, "unlock " + path}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FakeFileSystem fs;
    fs.Put(kPath, "{theirs}");
    // Drops whatever the setup recorded, so that the list compared below holds only the update's
    // own events.
    fs.events.clear();
    DiskPersistor p(kPath, fs);
    auto r =
        c.slow
            ? p.Update(
                  [](const std::optional<std::string>&) -> platform::Result<bool> { return true; },
                  keep)
            : p.Update(keep);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(fs.files.at(kPath).data, "{theirs}");
    EXPECT_EQ(fs.writes[kPath], 0);
    EXPECT_EQ(fs.events, c.events);
    EXPECT_TRUE(fs.held.empty());
  }
}

// Load on an empty file system makes both the directory and the file, and both must be closed to
// group and others.
TEST(DiskPersistor, CreatesPrivateDirectoryAndFile) {
  platform::FakeFileSystem fs;
  DiskPersistor p(kPath, fs);
  TextRecord rec;
  ASSERT_TRUE(p.Load(rec));
  EXPECT_EQ(fs.dirs.at("/home/u/.stratova"), 0700u);
  EXPECT_EQ(fs.files.at(kPath).mode, 0600u);
  EXPECT_TRUE(p.Exists());
  EXPECT_TRUE(DiskPersistor("/home/u", fs).Exists()) << "a directory exists too";
  EXPECT_FALSE(DiskPersistor("/nowhere", fs).Exists());
}

TEST(DiskPersistor, FailedSaveLeavesPreviousFile) {
  platform::FakeFileSystem fs;
  fs.Put(kPath, "old bytes");
  DiskPersistor p(kPath, fs);
  TextRecord rec;
  rec.text = "new bytes";
  fs.fail_write.insert(kPath);
  EXPECT_FALSE(p.Save(rec));
  EXPECT_EQ(*fs.Data(kPath), "old bytes");
  // With writing allowed again, the next failure can come only from Marshal.
  fs.fail_write.clear();
  rec.fail_marshal = true;
  EXPECT_FALSE(p.Save(rec));
  EXPECT_EQ(*fs.Data(kPath), "old bytes");
  EXPECT_FALSE(DiskPersistor("/no/dir/config.json", fs).Save(rec))
      << "save does not make directories";
}

TEST(DiskPersistor, RealDiskModes) {
  namespace stdfs = std::filesystem;
  const platform::testing::TempDir scratch;
  // Neither root nor the directories under it exist yet, so Load has to make the whole chain.
  const stdfs::path root = stdfs::path(scratch.path()) / "root";
  const std::string file = (root / "a" / "b" / "config.json").string();
  DiskPersistor p(file);
  TextRecord rec;
  ASSERT_TRUE(p.Load(rec));
  // The mask leaves out the set-id and sticky bits, since a directory can inherit set-group-id
  // from its parent.
  EXPECT_EQ(stdfs::status(root / "a" / "b").permissions() & stdfs::perms::all,
            stdfs::perms::owner_all);
  EXPECT_EQ(stdfs::status(file).permissions() & stdfs::perms::all,
            stdfs::perms::owner_read | stdfs::perms::owner_write);
  rec.text = R"({"x":1})";
  ASSERT_TRUE(p.Save(rec));
  // A fresh record starts at "{}", so the expected text can only have come from the file.
  TextRecord back;
  ASSERT_TRUE(p.Load(back));
  EXPECT_EQ(back.text, R"({"x":1})");
}

// On the real disk: wherever a save runs out of memory, from one failed
// allocation on, the file holds the old bytes or the new ones, never a part.
TEST(DiskPersistor, ASaveOutOfMemoryLeavesTheFileWhole) {
  VT_SKIP_WITHOUT_FAILING_ALLOCATOR();

  using platform::testing::AllocationPlan;
  using platform::testing::FailingAllocations;
  namespace stdfs = std::filesystem;
  const platform::testing::TempDir scratch;
  const stdfs::path root = stdfs::path(scratch.path()) / "root";
  const std::string file = (root / "config.json").string();
  // The two texts differ in letter and length, 5010 bytes against 7010, so a cut-off write or a
  // mix of both equals neither.
  const std::string old_bytes = R"({"old":")" + std::string(5000, 'o') + R"("})";
  const std::string new_bytes = R"({"new":")" + std::string(7000, 'n') + R"("})";
  DiskPersistor p(file);
  TextRecord rec;
  rec.text = old_bytes;
  // The file is missing, so this load creates it, and root with it, from rec.
  ASSERT_TRUE(p.Load(rec));
  int threw = 0;
  // A larger n moves the first failing allocation further along the save. The loop has no bound of
  // its own; it ends with the first round in which nothing failed.
  for (std::uint64_t n = 0;; ++n) {
    // Puts the old bytes back, since the round before may have saved the new ones.
    ASSERT_TRUE(p.Save(rec));
    TextRecord next;
    next.text = new_bytes;
    // Stays empty when Save throws, which tells a throw from a returned error below.
    std::optional<platform::Result<void>> saved;
    std::uint64_t failed = 0;
    {
      FailingAllocations failing(AllocationPlan{n, AllocationPlan::kEvery});
      try {
        saved = p.Save(next);
      } catch (const std::bad_alloc&) {
        // Allocations still fail here, so the handler must do nothing that needs memory.
        ++threw;
      }
      // The failures end before the load and the messages below, which need memory of their own.
      failing.Stop();
      failed = failing.failed();
    }
    TextRecord back;
    ASSERT_TRUE(p.Load(back)) << n;
    // A save that failed after its rename has still replaced the file whole.
    if (saved && saved->has_value()) {
      EXPECT_EQ(back.text, new_bytes) << n;
    }
    EXPECT_TRUE(back.text == old_bytes || back.text == new_bytes) << "after allocation " << n;
    // Nothing failed, so this save ran in full and a larger n would only repeat it.
    if (failed == 0) break;
  }
  // Catches a loop that ended at once because the failures did not take effect.
  EXPECT_GT(threw, 0);
}

}  // namespace
}  // namespace vt::sdk::stratova::configuration
