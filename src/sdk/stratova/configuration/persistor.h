#pragma once
// The storage under every configuration store: a persistor loads a record
// from its JSON file and saves it back, knowing nothing of the record's
// format.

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

// Gets the file's bytes as they are now (nullopt: there is no file) and
// answers the bytes to store, or nullopt to leave the file as it is.
using Change = std::function<platform::Result<std::optional<std::string>>(
    const std::optional<std::string>& now)>;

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
  // instead. A file that cannot be read or decoded is left as it is.
  platform::Result<void> Load(DataInterface& data) override;
  // Replaces the file (0600 when new) with the record's bytes in one step
  // under the file's lock, so a failure leaves the previous file byte for
  // byte.
  platform::Result<void> Save(DataInterface& data) override;
  platform::Result<void> Update(const Change& change) override;

  const std::string& FilePath() const { return filePath_; }

 private:
  platform::Result<void> Replace(const Change& change, bool read_first);

  std::string filePath_;
  platform::FileSystem* fs_;
};

}  // namespace vt::sdk::stratova::configuration
