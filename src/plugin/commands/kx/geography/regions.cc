/*
 * Implements the region commands on top of Frame. Each method prints a progress line, asks the
 * service through the client the handler owns, and turns the answer into JSON or text; a failed
 * request ends the method through ServiceFailure.
 */
#include "plugin/commands/kx/geography/regions.h"

#include <optional>

#include "plugin/commands/kx/geography/strings.h"

namespace vt::plugin::commands::kx::geography {

namespace gc = client::geography;

Regions::Regions(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context,
                 std::unique_ptr<gc::Client> client_)
    : Frame(ui, context), client(std::move(client_)) {}

Regions NewRegions(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context) {
  return Regions(ui, context, gc::NewClient(context, std::nullopt, ServiceBaseURL(context)));
}

Result Regions::List(const cli::Context& c) {
  Progress(c, "Listing regions under account {{.AccountName}} as user {{.Username}}...");
  gc::GetRegionsParams params;
  auto ok = client->GetRegions(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  const auto& regions = Payload(*ok).Regions;
  if (JSONWanted(c)) {
    // The array as the service sent it; an answer without one gives null.
    JSON(regions);
    return {};
  }
  std::vector<std::vector<std::string>> rows;
  // Without the array the table is its header alone. Null entries are skipped, as building a row
  // dereferences them.
  if (regions) {
    for (const auto& r : *regions) {
      if (r) rows.push_back({r->Name, r->Endpoint, r->Status});
    }
  }
  ListTable(GeographyHeaders, {"Name", "Endpoint", "Status"}, rows);
  return {};
}

Result Regions::Get(const cli::Context& c) {
  // Checked before Args()[0] is read, which needs at least one name.
  if (c.NArg() < 1 || !UsableArgs(c)) return UsageFailureT("region name is required");
  const std::string& name = c.Args()[0];
  Progress(c,
           "Getting region {{.RegionName}} under account {{.AccountName}} as user {{.Username}}...",
           {{"RegionName", Entity(name)}});
  gc::GetRegionsNameParams params;
  // The request gets the name as typed; the form made by Entity is for the terminal only.
  params.Name = name;
  auto ok = client->GetRegionsName(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  const auto& region = Payload(*ok);
  if (JSONWanted(c)) {
    JSON(region);
    return {};
  }
  DetailView(GeographyHeaders,
             {{"Name", region.Name}, {"Endpoint", region.Endpoint}, {"Status", region.Status}});
  return {};
}

}  // namespace vt::plugin::commands::kx::geography
