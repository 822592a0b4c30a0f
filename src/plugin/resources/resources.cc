/*
 * Ties the plug-in's generated tables to the shared lookups: Asset searches a table built on the
 * first call, Catalogue the compiled span.
 */
#include "plugin/resources/resources.h"

namespace vt::plugin::resources {

platform::Result<std::string> Asset(std::string_view name) {
  static const sdk::resources::AssetTable table(EmbeddedCatalogues());
  return table.Asset(name);
}

const sdk::resources::CompiledCatalogue* Catalogue(std::string_view name) {
  return sdk::resources::FindCompiled(CompiledCatalogues(), name);
}

}  // namespace vt::plugin::resources
