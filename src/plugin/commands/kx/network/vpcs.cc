/*
 * Carries out the five VPC commands on top of Frame's helpers. A command first checks its
 * arguments and flags, then prints a progress line, fills a parameter struct and calls the client,
 * so bad input never leads to a request. Failures of the service go through ServiceFailure with a
 * line for the action, and Get, Create and Set hand the returned record to Show together with
 * print. List collects its rows through PagedList, and Delete asks for confirmation before it
 * announces anything.
 */
#include "plugin/commands/kx/network/vpcs.h"

#include "plugin/commands/kx/network/service_client.h"
#include "plugin/commands/kx/network/strings.h"

namespace vt::plugin::commands::kx::network {

namespace nc = client::network;

namespace {

// Fixed English in every language.
std::string YesNo(bool v) { return v ? "yes" : "no"; }

}  // namespace

// Takes over the client, so a test can pass one on a fake transport, while NewVpcs builds it from
// the context.
Vpcs::Vpcs(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context,
           std::unique_ptr<nc::NetworkClient> client)
    : Frame(ui, context), Client(std::move(client)) {}

Vpcs NewVpcs(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context) {
  return Vpcs(ui, context, NewNetworkClient(context));
}

// PagedList calls the first lambda once for each page and turns the records into rows with the
// second.
Result Vpcs::List(const cli::Context& c) {
  Progress(c, "Listing vpcs under account {{.AccountName}} as user {{.Username}}...");
  auto listed = PagedList<models::Vpc>(
      c, Labels(NetworkHeaders, {"ID", "Name", "Default", "Created", "Status", "Resource Group"}),
      [&](const std::string& token) -> PageResult<models::Vpc> {
        // An empty token means the first page, for which Start stays unset. Later calls carry the
        // token taken from the previous page's Next link.
        nc::GetVpcsParams params;
        if (!token.empty()) params.Start = token;
        auto ok = Client->GetVpcs(params);
        if (!ok) return std::unexpected(ok.error().Text());
        return Page<models::Vpc>{ItemsOf(Payload(*ok).Vpcs), utils::GetNext(Payload(*ok).Next)};
      },
      [](const models::Vpc& v) -> std::vector<std::string> {
        // The cells must stay in the order of the labels above, as nothing else ties a value to
        // its column.
        return {
            v.ID, v.Name, YesNo(v.IsDefault), Time(v.CreatedAt), v.Status, Short(v.ResourceGroup)};
      });
  // A failure on a later page ends up here too, and the rows of the earlier pages are dropped
  // unprinted.
  if (!listed) return ServiceFailure("Failed to list vpcs.", listed.error());
  return {};
}

Result Vpcs::Get(const cli::Context& c) {
  // The count must match exactly: two ids are refused just like none.
  if (!HasArgs(c, 1)) return UsageFailureT("vpc id is required");
  const std::string& id = c.Args()[0];
  Progress(c, "Getting vpc {{.VPCID}} under account {{.AccountName}} as user {{.Username}}...",
           {{"VPCID", Entity(id)}});
  nc::GetVpcsIDParams params;
  params.ID = id;
  auto ok = Client->GetVpcsID(params);
  if (!ok) return ServiceFailure("Failed to get vpc.", ok.error().Text());
  return Show(c, Payload(*ok), &Vpcs::print);
}

Result Vpcs::Create(const cli::Context& c) {
  if (!HasArgs(c, 1)) return UsageFailureT("vpc name is required.");
  const std::string& name = c.Args()[0];
  const bool is_default = c.Bool("default");
  // Chosen before the progress line, which needs the label. A failure has already been reported by
  // then, for instance when both group flags are given, so it is passed on without another
  // message.
  auto group = ChooseResourceGroup(c);
  if (!group) return std::unexpected(group.error());
  Progress(c,
           "Creating vpc {{.VPCName}} in resource group {{.ResourceGroup}} under account "
           "{{.AccountName}} as user "
           "{{.Username}}...",
           {{"VPCName", Entity(name)}, {"ResourceGroup", Entity(group->label)}});
  nc::PostVpcsParams params;
  params.Body.IsDefault = is_default;
  params.Body.Name = name;
  // The group object is made even when the id is empty, in which case the body holds
  // "resource_group":{}.
  params.Body.ResourceGroup.emplace().ID = group->id;
  auto ok = Client->PostVpcs(params);
  if (!ok) return ServiceFailure("Failed to create vpc.", ok.error().Text());
  return Show(c, Payload(*ok), &Vpcs::print);
}

Result Vpcs::Set(const cli::Context& c) {
  if (!HasArgs(c, 1)) return UsageFailureT("vpc id is required.");
  const std::string& id = c.Args()[0];
  const std::string name = c.String("name");
  // A missing flag and an empty name look the same here, so a name cannot be cleared with this
  // command.
  if (name.empty()) return UsageFailureT("Please pass at least one of the flags.");
  Progress(c, "Updating vpc {{.VPCID}} under account {{.AccountName}} as user {{.Username}}...",
           {{"VPCID", Entity(id)}});
  nc::PatchVpcsIDParams params;
  params.ID = id;
  params.Body.Name = name;
  auto ok = Client->PatchVpcsID(params);
  if (!ok) return ServiceFailure("Failed to update vpc.", ok.error().Text());
  return Show(c, Payload(*ok), &Vpcs::print);
}

Result Vpcs::Delete(const cli::Context& c) {
  if (!HasArgs(c, 1)) return UsageFailureT("vpc id is required.");
  const std::string& id = c.Args()[0];
  // With the force flag this goes ahead without a question. An answer such as "maybe" comes back
  // as an error, and a no as kAborted.
  auto confirmed = ConfirmDelete(
      c, "This will delete vpc {{.VPCID}} and cannot be undone. Continue?", {{"VPCID", id}});
  if (!confirmed) return std::unexpected(confirmed.error());
  // Declining is not a failure: the command ends successfully without a request.
  if (*confirmed == Confirmation::kAborted) return {};
  ProgressAlways("Deleting vpc {{.VPCID}} under account {{.AccountName}} as user {{.Username}}...",
                 {{"VPCID", Entity(id)}});
  nc::DeleteVpcsIDParams params;
  params.ID = id;
  if (auto ok = Client->DeleteVpcsID(params); !ok)
    return ServiceFailure("Failed to delete vpc.", ok.error().Text());
  Deleted("vpc {{.VPCID}} is deleted.", {{"VPCID", id}});
  return {};
}

// Shared by Get, Create and Set. Unlike the list, it shows the full id of the resource group.
void Vpcs::print(const models::Vpc& vpc) {
  DetailView(NetworkHeaders, {{"ID", vpc.ID},
                              {"Name", vpc.Name},
                              {"Default", YesNo(vpc.IsDefault)},
                              {"Resource Group", Long(vpc.ResourceGroup)},
                              {"Created", Time(vpc.CreatedAt)},
                              {"Status", vpc.Status}});
}

}  // namespace vt::plugin::commands::kx::network
