#pragma once
// Files carried inside the executable, stored gzip-compressed (RFC 1952) and
// looked up by a path-like name. Both catalogue sets (the runtime's and the
// plug-in's) are tables of this kind; their data is generated at build time.

#include <cstddef>
#include <cstdint>
#include <optional>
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

// One entry of a compiled catalogue: where its id and its translation lie in
// the catalogue's text.
struct CompiledEntry {
  std::uint32_t id;
  std::uint32_t id_size;
  std::uint32_t translation;
  std::uint32_t translation_size;
};

// A catalogue turned into a lookup table at build time, so that choosing a
// language costs no decompression and no parsing: entries sorted by id in
// byte order, texts as offsets into one constant text (no pointers, so the
// data needs no relocation when the program loads).
struct CompiledCatalogue {
  std::string_view name;  // the asset name, always with "/" as separator
  const char* text;
  const CompiledEntry* entries;
  std::size_t size;

  // The translation of `id`, if the catalogue holds it.
  std::optional<std::string_view> Find(std::string_view id) const;
};

// The table named `name` ("\" counts as "/"), or nullptr.
const CompiledCatalogue* FindCompiled(std::span<const CompiledCatalogue> tables,
                                      std::string_view name);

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
