/*
 * Looks up files embedded in the executable and returns either their decompressed content or, for
 * compiled catalogues, single translations. An asset request turns backslashes into slashes, scans
 * the table for the name and inflates the match afresh. The compiled path inflates nothing:
 * FindCompiled picks the table by name, then a binary search over its entries finds the text.
 * Failures come back as error values or as an empty result.
 */
#include "sdk/resources/asset_table.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace vt::sdk::resources {
namespace {

// A quote or backslash inside the name gets a backslash before it, so a"b comes out as "a\"b".
std::string QuoteName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

platform::Error ReadError(std::string_view name, std::string_view cause) {
  return platform::Error{0, "Read " + QuoteName(name) + ": " + std::string(cause)};
}

}  // namespace

platform::Result<std::string> BindataRead(std::span<const unsigned char> gz,
                                          std::string_view name) {
  // The catalogues are a few kilobytes; larger input is not ours.
  if (gz.size() > UINT_MAX) return std::unexpected(ReadError(name, "compressed data too large"));
  z_stream zs{};
  // 16 + MAX_WBITS: accept the gzip wrapper only, not raw zlib data.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) {
    return std::unexpected(ReadError(name, "cannot start decompression"));
  }
  zs.next_in = const_cast<Bytef*>(gz.data());
  zs.avail_in = static_cast<uInt>(gz.size());
  std::string out;
  char buf[16384];
  int rc = Z_OK;
  // Each pass reuses buf from its start, so the output may be far larger than the buffer. A stream
  // cut short uses up its input with Z_OK; the next call can make no progress and returns
  // Z_BUF_ERROR, which ends the loop.
  while (rc != Z_STREAM_END) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      std::string cause = rc == Z_BUF_ERROR   ? "unexpected end of compressed data"
                          : zs.msg != nullptr ? zs.msg
                                              : "invalid compressed data";
      inflateEnd(&zs);
      return std::unexpected(ReadError(name, cause));
    }
    out.append(buf, sizeof buf - zs.avail_out);
  }
  // inflate stops at the end of the first gzip stream, so a second stream appended to it counts as
  // trailing data and fails the read.
  const bool trailing = zs.avail_in != 0;
  inflateEnd(&zs);
  if (trailing)
    return std::unexpected(ReadError(name, "data after the end of the compressed stream"));
  return out;
}

platform::Result<std::string> AssetTable::Asset(std::string_view name) const {
  std::string canonical(name);
  std::replace(canonical.begin(), canonical.end(), '\\', '/');
  for (const EmbeddedFile& f : files_) {
    if (f.name != canonical) continue;
    auto bytes = BindataRead({f.data, f.size}, f.name);
    if (!bytes) {
      // The outer message keeps the name as the caller wrote it; the inner one carries the table's
      // spelling.
      return std::unexpected(platform::Error{
          0, "Asset " + std::string(name) + " can't read by error: " + bytes.error().message});
    }
    return bytes;
  }
  return std::unexpected(platform::Error{0, "Asset " + std::string(name) + " not found"});
}

std::optional<std::string_view> CompiledCatalogue::Find(std::string_view id) const {
  const auto id_of = [this](const CompiledEntry& e) {
    return std::string_view(text + e.id, e.id_size);
  };
  const CompiledEntry* end = entries + size;
  // This relies on the entries being sorted by id in byte order. lower_bound gives the first id
  // not below the key, so the equality test after it tells a hit from a mere neighbour.
  const CompiledEntry* it = std::lower_bound(
      entries, end, id,
      [&](const CompiledEntry& e, std::string_view key) { return id_of(e) < key; });
  if (it == end || id_of(*it) != id) return std::nullopt;
  return std::string_view(text + it->translation, it->translation_size);
}

const CompiledCatalogue* FindCompiled(std::span<const CompiledCatalogue> tables,
                                      std::string_view name) {
  for (const CompiledCatalogue& t : tables) {
    // Equal lengths keep the index below within t.name.
    if (t.name.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i)
      same = t.name[i] == (name[i] == '\\' ? '/' : name[i]);
    if (same) return &t;
  }
  return nullptr;
}

std::vector<std::string> AssetTable::AssetNames() const {
  std::vector<std::string> names;
  names.reserve(files_.size());
  for (const EmbeddedFile& f : files_) names.emplace_back(f.name);
  return names;
}

}  // namespace vt::sdk::resources
