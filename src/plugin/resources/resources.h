#pragma once
// The plug-in's own message catalogues, one per locale, under the names
// "plugin/i18n/resources/<locale>.all.json".

#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "sdk/resources/asset_table.h"

namespace vt::plugin::resources {

// The decompressed catalogue; "\" in `name` counts as "/". Fails with
// "Asset <name> not found" for a name outside the table.
platform::Result<std::string> Asset(std::string_view name);

// The compiled catalogue of an asset name ("\" counts as "/"), or nullptr.
const sdk::resources::CompiledCatalogue* Catalogue(std::string_view name);

// The generated tables behind Asset and Catalogue.
std::span<const sdk::resources::EmbeddedFile> EmbeddedCatalogues();
std::span<const sdk::resources::CompiledCatalogue> CompiledCatalogues();

}  // namespace vt::plugin::resources
