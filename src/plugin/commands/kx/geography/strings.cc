/*
 * Defines the one label table that the region and zone handlers share.
 */
#include "plugin/commands/kx/geography/strings.h"

namespace vt::plugin::commands::kx::geography {

HeaderTable GeographyHeaders(kGeographyLabels);

void InitHeaders() { GeographyHeaders.Fill(kGeographyLabels); }

}  // namespace vt::plugin::commands::kx::geography
