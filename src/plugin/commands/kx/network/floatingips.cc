/*
 * Turns the floating-IP commands into service requests and shows the answers. The handlers that
 * take an argument check it and their flags first; then comes a progress line, the request
 * parameters are filled and Client is called, and a failed call ends in ServiceFailure with the
 * command's own sentence and the service's text. Create also settles the resource group before its
 * request, and Delete asks for confirmation. Get, Set and Create end in the detail view Print
 * unless JSON is wanted, while List builds table rows page by page.
 */
#include "plugin/commands/kx/network/floatingips.h"

#include "plugin/commands/kx/floating_ip_cells.h"
#include "plugin/commands/kx/network/service_client.h"
#include "plugin/commands/kx/network/strings.h"

namespace vt::plugin::commands::kx::network {

namespace nc = client::network;
using i18n::T;

namespace {

// The text of the usage failure for two flags that exclude each other.
std::string OnlyOneOf(std::string_view a, std::string_view b) {
  // Only the sentence goes through T; the flag names are appended untranslated. For zone and
  // nic-id the result is "Only one of these flags can be used :zone, nic-id", which the tests
  // compare letter by letter.
  return T("Only one of these flags can be used") + " :" + std::string(a) + ", " + std::string(b);
}

}  // namespace

FloatingIPs::FloatingIPs(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context,
                         std::unique_ptr<nc::NetworkClient> client)
    : Frame(ui, context), Client(std::move(client)) {}

FloatingIPs NewFloatingIPs(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context) {
  return FloatingIPs(ui, context, NewNetworkClient(context));
}

Result FloatingIPs::List(const cli::Context& c) {
  Progress(c, "Listing floating IPs under account {{.AccountName}} as user {{.Username}}...");
  // PagedList gets the column labels, a function that fetches the page for a token, and one that
  // turns a record into a row. The row's cells must come in the order of the labels.
  auto listed = PagedList<models::FloatingIP>(
      c,
      Labels(NetworkHeaders, {"ID", "Address", "Name", "Target", "Target Type", "Created", "Status",
                              "Zone", "Resource Group"}),
      [&](const std::string& token) -> PageResult<models::FloatingIP> {
        nc::GetFloatingIpsParams params;
        // An empty token stands for the first page, so start is left out of that request rather
        // than sent empty.
        if (!token.empty()) params.Start = token;
        auto ok = Client->GetFloatingIps(params);
        if (!ok) return std::unexpected(ok.error().Text());
        return Page<models::FloatingIP>{ItemsOf(Payload(*ok).FloatingIps),
                                        utils::GetNext(Payload(*ok).Next)};
      },
      [](const models::FloatingIP& ip) { return FloatingIPListRow(ip, Long(ip.ResourceGroup)); });
  if (!listed) return ServiceFailure("Failed to list floating IPs.", listed.error());
  return {};
}

Result FloatingIPs::Get(const cli::Context& c) {
  // Exactly one argument passes; two IDs fail just like none.
  if (!HasArgs(c, 1)) return UsageFailureT("floating IP id is required");
  const std::string& id = c.Args()[0];
  Progress(c,
           "Getting floating IP {{.FloatingIPID}} under account {{.AccountName}} as user "
           "{{.Username}}...",
           {{"FloatingIPID", Entity(id)}});
  nc::GetFloatingIpsIDParams params;
  params.ID = id;
  auto ok = Client->GetFloatingIpsID(params);
  if (!ok) return ServiceFailure("Failed to get floating IP.", ok.error().Text());
  const auto& ip = Payload(*ok);
  if (JSONWanted(c)) {
    // The whole answer, {"Payload": record}, as the service client holds it.
    JSON(*ok);
  } else {
    Print(ip);
  }
  return {};
}

Result FloatingIPs::Create(const cli::Context& c) {
  if (!HasArgs(c, 1)) return UsageFailureT("floating IP name is required");
  const std::string& name = c.Args()[0];
  const std::string zone = c.String("zone");
  const std::string nic = c.String("nic-id");
  // Values are tested here, not presence: --zone "" with --nic-id nic-9 passes as an interface
  // request, while --zone "" alone fails at the next check.
  if (!zone.empty() && !nic.empty()) return UsageFailure(OnlyOneOf("zone", "nic-id"));
  if (zone.empty() && nic.empty()) {
    return UsageFailure(T("One of these flags is required") + ": zone, nic-id");
  }
  // The group's ID goes into the request, its label only into the progress line.
  auto group = ChooseResourceGroup(c);
  if (!group) return std::unexpected(group.error());
  Progress(
      c,
      "Creating floating IP {{.FloatingIPName}} in resource group {{.ResourceGroup}} under account "
      "{{.AccountName}} as user {{.Username}}...",
      {{"FloatingIPName", Entity(name)}, {"ResourceGroup", Entity(group->label)}});
  nc::PostFloatingIpsParams params;
  auto& body = params.Body;
  body.Name = name;
  body.ResourceGroup.emplace().ID = group->id;
  // Presence follows the command line, so that a flag given empty next to
  // the other still reaches the service as written.
  if (c.IsSet("zone")) body.Zone.emplace().Name = zone;
  // With --zone "" --nic-id nic-9 both objects are created, and the body carries target
  // {"id":"nic-9"} beside an empty zone object.
  if (c.IsSet("nic-id")) body.Target.emplace().ID = nic;
  auto ok = Client->PostFloatingIps(params);
  if (!ok) return ServiceFailure("Failed to create floating IP.", ok.error().Text());
  // Show receives the payload, so JSON output here is the bare record, without the Payload wrapper
  // that Get and Set print.
  return Show(c, Payload(*ok), &FloatingIPs::Print);
}

Result FloatingIPs::Set(const cli::Context& c) {
  if (!HasArgs(c, 1)) return UsageFailureT("floating IP ID is required");
  const std::string& id = c.Args()[0];
  const std::string name = c.String("name");
  const std::string nic = c.String("nic-id");
  if (name.empty() && nic.empty()) return UsageFailureT("Please pass at least one of the flags");
  // One request carries either the new name or the move, never both; sending
  // one and dropping the other would report success for half of the request.
  if (!name.empty() && !nic.empty()) return UsageFailure(OnlyOneOf("name", "nic-id"));
  Progress(c,
           "Updating floating IP {{.FloatingIPID}} under account {{.AccountName}} as user "
           "{{.Username}}...",
           {{"FloatingIPID", Entity(id)}});
  nc::PatchFloatingIpsIDParams params;
  params.ID = id;
  // The checks above leave exactly one of the two non-empty, so the else branch can rely on nic.
  if (!name.empty()) {
    params.Body.Name = name;
  } else {
    params.Body.Target.emplace().ID = nic;
  }
  auto ok = Client->PatchFloatingIpsID(params);
  if (!ok) return ServiceFailure("Failed to update floating IP.", ok.error().Text());
  const auto& ip = Payload(*ok);
  if (JSONWanted(c)) {
    // The whole answer, {"Payload": record}, as for floating-ip.
    JSON(*ok);
  } else {
    Print(ip);
  }
  return {};
}

Result FloatingIPs::Delete(const cli::Context& c) {
  if (!HasArgs(c, 1)) return UsageFailureT("floating IP ID is required");
  const std::string& id = c.Args()[0];
  auto confirmed = ConfirmDelete(
      c, "This will delete Floating IP {{.FloatingIPID}} and cannot be undone. Continue?",
      {{"FloatingIPID", id}});
  if (!confirmed) return std::unexpected(confirmed.error());
  // An aborted confirmation counts as success: the command ends with no request sent.
  if (*confirmed == Confirmation::kAborted) return {};
  ProgressAlways(
      "Deleting floating IP {{.FloatingIPID}} under account {{.AccountName}} as user "
      "{{.Username}}...",
      {{"FloatingIPID", Entity(id)}});
  nc::DeleteFloatingIpsIDParams params;
  params.ID = id;
  if (auto ok = Client->DeleteFloatingIpsID(params); !ok) {
    return ServiceFailure("Failed to delete floating IP.", ok.error().Text());
  }
  Deleted("Floating IP {{.FloatingIPID}} is deleted.", {{"FloatingIPID", id}});
  return {};
}

// Without a target, the type shows as "-" and there is no Target IP row. With a target that row is
// present in both cases: an interface shows its primary IPv4 address, a gateway "-".
void FloatingIPs::Print(const models::FloatingIP& ip) {
  std::vector<DetailRow> rows = {{"ID", ip.ID},
                                 {"Address", ip.Address},
                                 {"Name", ip.Name},
                                 {"Target", FloatingIPTargetLabel(ip)}};
  if (ip.Target) {
    const bool intf = FloatingIPTargetIsInterface(*ip.Target);
    rows.push_back({"Target Type", intf ? "intf" : "gw"});
    rows.push_back({"Target IP", intf ? ip.Target->PrimaryIPV4Address : "-"});
  } else {
    rows.push_back({"Target Type", "-"});
  }
  rows.insert(rows.end(), {{"Created", Time(ip.CreatedAt)},
                           {"Status", ip.Status},
                           {"Zone", FloatingIPZoneName(ip)},
                           {"Resource Group", Long(ip.ResourceGroup)}});
  DetailView(NetworkHeaders, rows);
}

}  // namespace vt::plugin::commands::kx::network
