#include "sdk/stratova/configuration/persistor.h"

#include "sdk/common/file_helpers/file.h"

namespace vt::sdk::stratova::configuration {

bool DiskPersistor::Exists() { return common::file_helpers::FileExists(filePath_, *fs_); }

platform::Result<void> DiskPersistor::Load(DataInterface& data) {
  if (const auto dir = platform::DirName(filePath_); !dir.empty()) {
    if (auto r = fs_->MakeDirs(dir, platform::kPrivateDirMode); !r) return r;
  }
  auto bytes = ReadNow();
  if (!bytes) return std::unexpected(bytes.error());
  // Only a file that is not there is created; a refused or failed read is
  // reported and the file keeps its bytes.
  if (!*bytes) return Save(data);
  return data.Unmarshal(**bytes);
}

platform::Result<void> DiskPersistor::Save(DataInterface& data) {
  auto bytes = data.Marshal();
  if (!bytes) return std::unexpected(bytes.error());
  return Replace(
      nullptr,
      [&](const std::optional<std::string>&) -> platform::Result<std::optional<std::string>> {
        return std::move(*bytes);
      },
      /*read_first=*/false);
}

platform::Result<void> DiskPersistor::Update(const Change& change) {
  return Replace(nullptr, change, /*read_first=*/true);
}

platform::Result<void> DiskPersistor::Update(const Look& look, const Change& change) {
  return Replace(&look, change, /*read_first=*/true);
}

platform::Result<std::optional<std::string>> DiskPersistor::ReadNow() {
  auto bytes = fs_->ReadRegularFile(filePath_, kMaxFileSize);
  if (bytes) return std::optional<std::string>(std::move(*bytes));
  if (fs_->Exists(filePath_)) return std::unexpected(bytes.error());
  return std::nullopt;
}

platform::Result<void> DiskPersistor::Replace(const Look* look, const Change& change,
                                              bool read_first) {
  // Room for a change that makes the file grow (longer tokens, a new key).
  constexpr size_t kGrowth = 16384;
  if (const auto dir = platform::DirName(filePath_); !dir.empty()) {
    if (auto r = fs_->MakeDirs(dir, platform::kPrivateDirMode); !r) return r;
  }
  auto lock = fs_->Lock(filePath_, platform::kLockWait);
  if (!lock) return std::unexpected(lock.error());
  std::optional<std::string> now;
  // A whole-record save: only the space it needs is of interest.
  if (read_first) {
    auto bytes = ReadNow();
    if (!bytes) return std::unexpected(bytes.error());
    now = std::move(*bytes);
  }
  if (auto r = fs_->CheckReplaceable(filePath_, (now ? now->size() : 0) + kGrowth); !r) return r;
  if (look) {
    auto go = (*look)(now);
    if (!go) return std::unexpected(go.error());
    if (!*go) return {};
    auto bytes = ReadNow();
    if (!bytes) return std::unexpected(bytes.error());
    now = std::move(*bytes);
  }
  auto next = change(now);
  if (!next) return std::unexpected(next.error());
  if (!*next) return {};
  return fs_->WriteFileAtomic(filePath_, **next, platform::kPrivateFileMode);
}

}  // namespace vt::sdk::stratova::configuration
