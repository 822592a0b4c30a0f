#include "sdk/stratova/configuration/persistor.h"

#include "sdk/common/file_helpers/file.h"

namespace vt::sdk::stratova::configuration {

bool DiskPersistor::Exists() { return common::file_helpers::FileExists(filePath_, *fs_); }

platform::Result<void> DiskPersistor::Load(DataInterface& data) {
  if (const auto dir = platform::DirName(filePath_); !dir.empty()) {
    if (auto r = fs_->MakeDirs(dir, platform::kPrivateDirMode); !r) return r;
  }
  auto bytes = fs_->ReadFile(filePath_);
  if (!bytes) {
    // Only a file that is not there is created; a refused or failed read is
    // reported and the file keeps its bytes.
    if (!fs_->Exists(filePath_)) return Save(data);
    return std::unexpected(bytes.error());
  }
  return data.Unmarshal(*bytes);
}

platform::Result<void> DiskPersistor::Save(DataInterface& data) {
  auto bytes = data.Marshal();
  if (!bytes) return std::unexpected(bytes.error());
  return fs_->WriteFileAtomic(filePath_, *bytes, platform::kPrivateFileMode);
}

}  // namespace vt::sdk::stratova::configuration
