#pragma once
// Files carried inside the executable, stored gzip-compressed (RFC 1952) and
// looked up by a path-like name. Both catalogue sets (the runtime's and the
// plug-in's) are tables of this kind; their data is generated at build time.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace vt::sdk::resources {

struct EmbeddedFile {
  std::string_view name;  // always with "/" as separator
  const unsigned char* data;
  std::size_t size;
};

// The decompressed content of `gz`; a damaged stream gives
// `Read "<name>": <cause>`.
platform::Result<std::string> BindataRead(std::span<const unsigned char> gz, std::string_view name);

class AssetTable {
 public:
  explicit AssetTable(std::span<const EmbeddedFile> files) : files_(files) {}

  // The decompressed file. A "\" in `name` counts as "/", because callers
  // join names with the platform's separator. Nothing is cached.
  platform::Result<std::string> Asset(std::string_view name) const;
  std::vector<std::string> AssetNames() const;

 private:
  std::span<const EmbeddedFile> files_;
};

}  // namespace vt::sdk::resources
