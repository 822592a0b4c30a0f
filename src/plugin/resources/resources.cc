#include "plugin/resources/resources.h"

namespace vt::plugin::resources {

platform::Result<std::string> Asset(std::string_view name) {
  static const sdk::resources::AssetTable table(EmbeddedCatalogues());
  return table.Asset(name);
}

}  // namespace vt::plugin::resources
