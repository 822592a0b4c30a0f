/*
 * Implements the zone commands: listing the zones of a region and showing one of them. Both
 * methods check the argument count first, print a progress line, send a request through the owned
 * client and then print JSON or text. Errors leave early, through UsageFailureT before a request
 * and ServiceFailure after it.
 */
#include "plugin/commands/kx/geography/zones.h"

#include <optional>

#include "models/zone.h"
#include "plugin/commands/kx/geography/strings.h"

namespace vt::plugin::commands::kx::geography {

namespace gc = client::geography;

namespace {

// A zone may come without a region record; "-" then fills the cell. A record with an empty name
// stays empty. JSON output does not pass through here, so it gets no "-".
std::string RegionName(const models::Zone& zone) { return zone.Region ? zone.Region->Name : "-"; }

}  // namespace

Zones::Zones(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context,
             std::unique_ptr<gc::Client> client)
    : Frame(ui, context), Client(std::move(client)) {}

Zones NewZones(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context) {
  return Zones(ui, context, gc::NewClient(context, std::nullopt, ServiceBaseURL(context)));
}

Result Zones::List(const cli::Context& c) {
  // The count must match exactly: a second name is refused, where Regions::Get would ignore it.
  if (!HasArgs(c, 1)) return UsageFailureT("region name is required");
  const std::string& region = c.Args()[0];
  Progress(c,
           "Listing zones in region {{.RegionName}} under account {{.AccountName}} as user "
           "{{.Username}}...",
           {{"RegionName", Entity(region)}});
  gc::GetRegionsRegionNameZonesParams params;
  params.RegionName = region;
  auto ok = Client->GetRegionsRegionNameZones(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  const auto& zones = Payload(*ok).Zones;
  if (JSONWanted(c)) {
    // The array as the service sent it; an answer without one gives null.
    JSON(zones);
    return {};
  }
  std::vector<std::vector<std::string>> rows;
  // As with regions, no array gives a table with only its header, and null entries are not
  // dereferenced.
  if (zones) {
    for (const auto& z : *zones) {
      if (z) rows.push_back({z->Name, RegionName(*z), z->Status});
    }
  }
  ListTable(GeographyHeaders, {"Name", "Region", "Status"}, rows);
  return {};
}

Result Zones::Get(const cli::Context& c) {
  // Both names must be there before Args()[0] and Args()[1] are read.
  if (!HasArgs(c, 2)) return UsageFailureT("region name and zone name are required");
  const std::string& region = c.Args()[0];
  const std::string& zone_name = c.Args()[1];
  Progress(c,
           "Getting zones {{.ZoneName}} in region {{.RegionName}} under account {{.AccountName}} "
           "as user "
           "{{.Username}}...",
           {{"ZoneName", Entity(zone_name)}, {"RegionName", Entity(region)}});
  gc::GetRegionsRegionNameZonesZoneNameParams params;
  params.RegionName = region;
  params.ZoneName = zone_name;
  auto ok = Client->GetRegionsRegionNameZonesZoneName(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  const auto& zone = Payload(*ok);
  if (JSONWanted(c)) {
    JSON(zone);
    return {};
  }
  DetailView(GeographyHeaders,
             {{"Name", zone.Name}, {"Region", RegionName(zone)}, {"Status", zone.Status}});
  return {};
}

}  // namespace vt::plugin::commands::kx::geography
