#pragma once
// The runtime's own message catalogues, one per locale, under the names
// "i18n/resources/<locale>.all.json".

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "sdk/resources/asset_table.h"

namespace vt::sdk::resources {

// The decompressed catalogue, or "Asset <name> not found".
platform::Result<std::string> Asset(std::string_view name);
// The names of all embedded catalogues, in no promised order.
std::vector<std::string> AssetNames();

// The compiled catalogue of an asset name, or nullptr.
const CompiledCatalogue* Catalogue(std::string_view name);

// The generated tables behind Asset and Catalogue.
std::span<const EmbeddedFile> EmbeddedCatalogues();
std::span<const CompiledCatalogue> CompiledCatalogues();

}  // namespace vt::sdk::resources
