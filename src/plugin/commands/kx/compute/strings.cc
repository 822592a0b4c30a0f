/*
 * Holds the compute label table; constructing it stores the labels and translates nothing.
 */
#include "plugin/commands/kx/compute/strings.h"

namespace vt::plugin::commands::kx::compute {

HeaderTable ComputeHeaders(kComputeLabels);

void InitHeaders() { ComputeHeaders.Fill(kComputeLabels); }

}  // namespace vt::plugin::commands::kx::compute
