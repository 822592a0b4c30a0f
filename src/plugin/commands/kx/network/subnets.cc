/*
 * Carries out the subnet commands: check the input where there is any, print a progress line, call
 * the service through Clinet and show the result. List turns pages of records into table rows;
 * Get, Create and Set pass their record to Show with print as the detail view, and Delete prints a
 * closing line once the service has accepted the request. Both views take their labels from the
 * shared header table, except for ACL, which stays in English.
 */
#include "plugin/commands/kx/network/subnets.h"

#include "plugin/commands/kx/network/service_client.h"
#include "plugin/commands/kx/network/strings.h"
#include "sdk/stratova/terminal/text.h"

namespace vt::plugin::commands::kx::network {

namespace nc = client::network;

namespace {

// The network-ACL label of both views: the same English text in every
// language, outside the header table.
constexpr std::string_view kACL = "ACL";

// The translated label, or the fixed "ACL".
std::string Label(std::string_view english) {
  // kACL must be caught before the look-up, as it is not among the kNetworkLabels that the table
  // is filled from.
  return english == kACL ? std::string(kACL) : NetworkHeaders[english];
}

// Both views show "-" for a subnet without a zone.
std::string ZoneName(const models::Subnet& subnet) { return subnet.Zone ? subnet.Zone->Name : "-"; }

}  // namespace

Subnets::Subnets(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context,
                 std::unique_ptr<nc::NetworkClient> client)
    : Frame(ui, context), Clinet(std::move(client)) {}

Subnets NewSubnets(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context) {
  return Subnets(ui, context, NewNetworkClient(context));
}

Result Subnets::List(const cli::Context& c) {
  Progress(c, "Listing subnets under account {{.AccountName}} as user {{.Username}}...");
  std::vector<std::string> labels;
  // The order here must match the cells of the row function below, twelve each.
  for (std::string_view label : {"ID", "Name", "IPv*", "Subnet CIDR", "Addresses", "ACL", "Gateway",
                                 "Created", "Status", "VPC", "Zone", "Resource Group"}) {
    labels.push_back(Label(label));
  }
  auto listed = PagedList<models::Subnet>(
      c, std::move(labels),
      [&](const std::string& token) -> PageResult<models::Subnet> {
        nc::GetSubnetsParams params;
        // No token means the first page, which is asked for without a start parameter.
        if (!token.empty()) params.Start = token;
        auto ok = Clinet->GetSubnets(params);
        if (!ok) return std::unexpected(ok.error().Text());
        return Page<models::Subnet>{ItemsOf(Payload(*ok).Subnets),
                                    utils::GetNext(Payload(*ok).Next)};
      },
      [](const models::Subnet& s) -> std::vector<std::string> {
        // One column holds both ranges. The space is added with the IPv4 part, so two ranges stand
        // side by side and an IPv6 range alone has no leading space.
        std::string cidr;
        if (!s.IPV4CidrBlock.empty()) cidr = s.IPV4CidrBlock + " ";
        cidr += s.IPV6CidrBlock;
        return {s.ID,
                s.Name,
                s.IPVersion,
                cidr,
                Number(s.AvailableIPV4AddressCount) + "/" + Number(s.TotalIPV4AddressCount),
                Short(s.NetworkACL),
                Short(s.PublicGateway),
                Time(s.CreatedAt),
                s.Status,
                Short(s.Vpc),
                ZoneName(s),
                Short(s.ResourceGroup)};
      });
  if (!listed) return ServiceFailure("Failed to list subnets.", listed.error());
  return {};
}

Result Subnets::Get(const cli::Context& c) {
  if (!HasArgs(c, 1)) return UsageFailureT("subnet id is required");
  const std::string& id = c.Args()[0];
  Progress(c,
           "Getting Subnet {{.SubnetID}} under account {{.AccountName}} as user {{.Username}}...",
           {{"SubnetID", id}});
  nc::GetSubnetsIDParams params;
  params.ID = id;
  auto ok = Clinet->GetSubnetsID(params);
  // Passes on only the service's text; unlike List, the commands for a single subnet add no
  // sentence of their own.
  if (!ok) return ServiceFailure(ok.error().Text());
  // Show gets the payload, so JSON output is the record itself, not the whole response as for
  // floating-ip.
  return Show(c, Payload(*ok), &Subnets::print);
}

Result Subnets::Create(const cli::Context& c) {
  // The three arguments are, in order, the subnet's name, the VPC's ID and the zone's name.
  if (!HasArgs(c, 3)) return UsageFailureT("Missing parameters, please check command help");
  const auto& args = c.Args();
  const std::string cidr = c.String("ipv4-cidr-block");
  if (cidr.empty()) return UsageFailureT("--ipv4-cidr-block is required");
  // Comes after the input checks, so a missing CIDR block is reported before any group problem. A
  // failure here is returned as it came.
  auto group = ChooseResourceGroup(c);
  if (!group) return std::unexpected(group.error());
  Progress(c,
           "Creating Subnet {{.SubnetName}} in resource group {{.ResourceGroup}} under account "
           "{{.AccountName}} "
           "as user {{.Username}}...",
           {{"SubnetName", args[0]}, {"ResourceGroup", Entity(group->label)}});
  nc::PostSubnetsParams params;
  auto& body = params.Body;
  // The version is fixed, in step with the IPv4 block that the command requires.
  body.IPVersion = "ipv4";
  body.IPV4CidrBlock = cidr;
  body.Name = args[0];
  body.ResourceGroup.emplace().ID = group->id;
  body.Vpc.emplace().ID = args[1];
  body.Zone.emplace().Name = args[2];
  auto ok = Clinet->PostSubnets(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  return Show(c, Payload(*ok), &Subnets::print);
}

Result Subnets::Set(const cli::Context& c) {
  if (!HasArgs(c, 1)) return UsageFailureT("subnet id is required");
  const std::string& id = c.Args()[0];
  const std::string name = c.String("name");
  // The name is the only field this command changes, so an empty --name leaves nothing to send and
  // is refused.
  if (name.empty()) return UsageFailureT("Please pass at least one of the flags");
  Progress(c,
           "Updating Subnet {{.SubnetID}} under account {{.AccountName}} as user {{.Username}}...",
           {{"SubnetID", id}});
  nc::PatchSubnetsIDParams params;
  params.ID = id;
  params.Body.Name = name;
  auto ok = Clinet->PatchSubnetsID(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  return Show(c, Payload(*ok), &Subnets::print);
}

Result Subnets::Delete(const cli::Context& c) {
  if (!HasArgs(c, 1)) return UsageFailureT("subnet id is required");
  const std::string& id = c.Args()[0];
  auto confirmed =
      ConfirmDelete(c, "This will delete Subnet {{.SubnetID}} and cannot be undone. Continue?",
                    {{"SubnetID", id}});
  if (!confirmed) return std::unexpected(confirmed.error());
  // An aborted confirmation is no error: the command returns success before the request is built.
  if (*confirmed == Confirmation::kAborted) return {};
  ProgressAlways(
      "Deleting Subnet {{.SubnetID}} under account {{.AccountName}} as user {{.Username}}...",
      {{"SubnetID", id}});
  nc::DeleteSubnetsIDParams params;
  params.ID = id;
  if (auto ok = Clinet->DeleteSubnetsID(params); !ok) return ServiceFailure(ok.error().Text());
  Deleted("Subnet {{.SubnetID}} is deleted.", {{"SubnetID", id}});
  return {};
}

// The view varies with the record: the IPv6 CIDR and Gateway rows appear only when the subnet has
// them, whereas a missing IPv4 range or zone keeps its row and shows "-".
void Subnets::print(const models::Subnet& subnet) {
  std::vector<std::pair<std::string_view, std::string>> rows = {
      {"ID", subnet.ID},
      {"Name", subnet.Name},
      {"IPv*", subnet.IPVersion},
      {"IPv4 CIDR", subnet.IPV4CidrBlock.empty() ? "-" : subnet.IPV4CidrBlock}};
  if (!subnet.IPV6CidrBlock.empty()) rows.push_back({"IPv6 CIDR", subnet.IPV6CidrBlock});
  rows.insert(rows.end(), {{"Addr available", Number(subnet.AvailableIPV4AddressCount)},
                           {"Addr Total", Number(subnet.TotalIPV4AddressCount)},
                           {kACL, Long(subnet.NetworkACL)}});
  if (subnet.PublicGateway) rows.push_back({"Gateway", Long(subnet.PublicGateway)});
  rows.insert(rows.end(), {{"Created", Time(subnet.CreatedAt)},
                           {"Status", subnet.Status},
                           {"Zone", ZoneName(subnet)},
                           {"VPC", Long(subnet.Vpc)},
                           {"Resource Group", Long(subnet.ResourceGroup)}});
  // The rows go through Label rather than straight to NetworkHeaders because ACL is among them.
  // The two empty headings give one column for labels and one for values.
  auto table = UI.Table({"", ""});
  for (const auto& [label, value] : rows)
    table->Add({Label(label), sdk::stratova::terminal::PlainText(value)});
  table->Print();
}

}  // namespace vt::plugin::commands::kx::network
