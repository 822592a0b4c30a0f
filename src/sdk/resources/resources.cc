/*
 * Serves the runtime's catalogues by name, as decompressed text through one asset table built on
 * first use, or as compiled tables that need no decompression.
 */
#include "sdk/resources/resources.h"

namespace vt::sdk::resources {
namespace {

const AssetTable& Table() {
  static const AssetTable table(EmbeddedCatalogues());
  return table;
}

}  // namespace

platform::Result<std::string> Asset(std::string_view name) { return Table().Asset(name); }

std::vector<std::string> AssetNames() { return Table().AssetNames(); }

const CompiledCatalogue* Catalogue(std::string_view name) {
  return FindCompiled(CompiledCatalogues(), name);
}

}  // namespace vt::sdk::resources
