#pragma once
// The storage under every configuration store: a persistor loads a record
// from its JSON file and saves it back, knowing nothing of the record's
// format.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/file.h"

namespace vt::sdk::stratova::configuration {

// What a persistor loads and saves; the bytes are the record's business.
class DataInterface {
 public:
  virtual ~DataInterface() = default;
  virtual platform::Result<std::string> Marshal() = 0;
  virtual platform::Result<void> Unmarshal(std::string_view data) = 0;
};

// The largest configuration file that is read. These files hold a few
// kilobytes (tokens, endpoints, a handful of records), so 4 MiB is far
// beyond any real one, while a link to a device or some other big file put
// in a configuration file's place cannot take the process's memory.
inline constexpr std::size_t kMaxFileSize = std::size_t{4} << 20;

// Gets the file's bytes as they are now (nullopt: there is no file) and
// answers the bytes to store, or nullopt to leave the file as it is.
using Change = std::function<platform::Result<std::optional<std::string>>(
    const std::optional<std::string>& now)>;
// Gets the file's bytes as they are now and answers whether a change is to
// follow.
using Look = std::function<platform::Result<bool>(const std::optional<std::string>& now)>;

class Persistor {
 public:
  virtual ~Persistor() = default;
  virtual bool Exists() = 0;
  // Fills `data` from the file; a missing file is created from `data` as it
  // stands.
  virtual platform::Result<void> Load(DataInterface& data) = 0;
  virtual platform::Result<void> Save(DataInterface& data) = 0;
  // One read-modify-write that no other writer of the file interleaves
  // with: lock, check that the file can be replaced, read it as it is now,
  // `change`, write once. Nothing runs `change` when the file could not be
  // saved afterwards.
  virtual platform::Result<void> Update(const Change& change) = 0;
  // The same for a change that waits on something slow (a token service's
  // answer): `look` gets the file, then the file is read once more and
  // `change` gets it as it is then, all under one hold of the lock. Other
  // runs of this program wait meanwhile; a writer that takes no lock (the
  // host) and rewrites the file during `look` keeps what it wrote.
  virtual platform::Result<void> Update(const Look& look, const Change& change) = 0;
};

class DiskPersistor final : public Persistor {
 public:
  explicit DiskPersistor(std::string file_path,
                         platform::FileSystem& fs = platform::DiskFileSystem())
      : filePath_(std::move(file_path)), fs_(&fs) {}

  // The path's status can be read (file or directory).
  bool Exists() override;
  // Creates the file's directory (0700) when missing, then reads the file
  // and hands its bytes to `data`. A missing file is saved from `data`
  // instead. A file that cannot be read or decoded, is no regular file or
  // is larger than kMaxFileSize is left as it is.
  platform::Result<void> Load(DataInterface& data) override;
  // Replaces the file (0600 when new) with the record's bytes in one step
  // under the file's lock, so a failure leaves the previous file byte for
  // byte.
  platform::Result<void> Save(DataInterface& data) override;
  platform::Result<void> Update(const Change& change) override;
  platform::Result<void> Update(const Look& look, const Change& change) override;

  const std::string& FilePath() const { return filePath_; }

 private:
  // The file's bytes under kMaxFileSize; nullopt when there is no file.
  platform::Result<std::optional<std::string>> ReadNow();
  platform::Result<void> Replace(const Look* look, const Change& change, bool read_first);

  std::string filePath_;
  platform::FileSystem* fs_;
};

}  // namespace vt::sdk::stratova::configuration
