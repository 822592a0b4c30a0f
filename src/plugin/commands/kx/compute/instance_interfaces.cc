// The network interfaces of an instance.

#include "models/instance_network_interface.h"
#include "plugin/commands/kx/compute/instances.h"
#include "plugin/commands/kx/compute/strings.h"

namespace vt::plugin::commands::kx::compute {

namespace cc = client::compute;

// Takes the instance id alone and fetches its interfaces with one request; there is no paging loop
// as in Instances::List.
Result Instances::ListInterfaces(const cli::Context& c) {
  if (!HasArgs(c, 1)) return UsageFailureT("instance id is required.");
  const std::string& instance = c.Args()[0];
  Progress(c,
           "Listing network interfaces of instance {{.InstanceID}} under account {{.AccountName}} "
           "as user "
           "{{.Username}}...",
           {{"InstanceID", Entity(instance)}});
  cc::GetInstancesInstanceIDNetworkInterfacesParams params;
  params.InstanceID = instance;
  auto ok = Client->GetInstancesInstanceIDNetworkInterfaces(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  // Refers to the optional list inside the answer, so ok must outlive both output branches.
  const auto& interfaces = Payload(*ok).NetworkInterfaces;
  if (JSONWanted(c)) {
    // The list as the service sent it; an answer without one gives null.
    JSON(interfaces);
  } else {
    // Both arms of the conditional yield a vector by value, and that temporary lives until
    // PrintInterfaces returns.
    PrintInterfaces(interfaces ? *interfaces
                               : std::vector<std::optional<models::InstanceNetworkInterface>>{});
  }
  return {};
}

// Fetches one interface by the pair of instance id and interface id. In this request type the
// interface goes into the field ID, whereas the floating IP requests call it NetworkInterfaceID.
Result Instances::GetInterface(const cli::Context& c) {
  if (!HasArgs(c, 2)) return UsageFailureT("instance id and interface id are required.");
  const std::string& instance = c.Args()[0];
  const std::string& nic = c.Args()[1];
  Progress(c,
           "Getting network interface {{.Interfaceid}} of instance {{.InstanceID}} under account "
           "{{.AccountName}} "
           "as user {{.Username}}...",
           {{"Interfaceid", Entity(nic)}, {"InstanceID", Entity(instance)}});
  cc::GetInstancesInstanceIDNetworkInterfacesIDParams params;
  params.InstanceID = instance;
  params.ID = nic;
  auto ok = Client->GetInstancesInstanceIDNetworkInterfacesID(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  return Show(c, Payload(*ok), &Instances::PrintInterface);
}

// Renames an interface. The name is the one property that can be changed here, and the updated
// interface from the answer is printed afterwards.
Result Instances::InterfaceSet(const cli::Context& c) {
  if (!HasArgs(c, 2)) return UsageFailureT("instance id and interface id are required.");
  const std::string& instance = c.Args()[0];
  const std::string& nic = c.Args()[1];
  const std::string name = c.String("name");
  // An empty name is treated like a missing flag, so a call with an empty '--name' also stops
  // here, before any message or request.
  if (name.empty()) return UsageFailureT("Please pass at least one of the flags.");
  Progress(c,
           "Updating network interface {{.VnicName}} of instance {{.InstanceID}} under account "
           "{{.AccountName}} as "
           "user {{.Username}}...",
           {{"VnicName", Entity(nic)}, {"InstanceID", Entity(instance)}});
  cc::PatchInstancesInstanceIDNetworkInterfacesIDParams params;
  params.InstanceID = instance;
  params.ID = nic;
  params.Body.Name = name;
  auto ok = Client->PatchInstancesInstanceIDNetworkInterfacesID(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  return Show(c, Payload(*ok), &Instances::PrintInterface);
}

// Expects four arguments in this order: interface name, instance id, subnet id, port speed. The
// whole body is put together before the progress message, because that message needs the resource
// group found on the way.
Result Instances::CreateInterface(const cli::Context& c) {
  if (!HasArgs(c, 4)) return UsageFailureT("Missing required parameters, please check help.");
  const auto& args = c.Args();
  // The speed is parsed before anything else is built, so text that is no number, such as "fast",
  // ends in a usage failure and no request is made.
  const auto speed = ParseDecimal(args[3]);
  if (!speed) return UsageFailureT("port speed should be a number in Mbps. eg: 100.");

  cc::PostInstancesInstanceIDNetworkInterfacesParams params;
  params.InstanceID = args[1];
  auto& body = params.Body;
  body.Name = args[0];
  body.PortSpeed = *speed;
  body.PrimaryIPV4Address = c.String("ipv4");
  body.PrimaryIPV6Address = c.String("ipv6");
  // The field is assigned only if the flag yields at least one address; otherwise it keeps the
  // default of the body.
  if (auto secondary = utils::CommaSeparated(c.String("secondary-addresses")); !secondary.empty()) {
    body.SecondaryAddresses = std::move(secondary);
  }
  // The loop takes the ids by non-const reference so that each string can be moved into the body
  // instead of copied.
  for (std::string& id : utils::CommaSeparated(c.String("security-group-ids"))) {
    // The group list is created with the first id. Two ids give one list with two entries, and
    // without ids the list stays unset rather than being present and empty.
    if (!body.SecurityGroups) body.SecurityGroups.emplace();
    // The elements are optionals: std::in_place makes the new one hold a value at once. Without it
    // the element would be empty and the arrow would access an object that does not exist.
    body.SecurityGroups->emplace_back(std::in_place)->ID = std::move(id);
  }
  body.Subnet.emplace().ID = args[2];
  // The targeted group of the host configuration; the command line has no
  // group flags here.
  const auto group = Context.CurrentResourceGroup();
  // The request identifies the group by its GUID, while the message below shows its name.
  body.ResourceGroup.emplace().ID = group.GUID;

  Progress(
      c,
      "Creating network interface {{.VnicName}} for instance {{.InstanceID}} in resource group "
      "{{.GroupName}} under account {{.AccountName}} as user {{.Username}}...",
      {{"VnicName", Entity(args[0])},
       {"InstanceID", Entity(args[1])},
       {"GroupName", Entity(group.Name)}});
  auto ok = Client->PostInstancesInstanceIDNetworkInterfaces(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  return Show(c, Payload(*ok), &Instances::PrintInterface);
}

// Confirms, announces, deletes and reports, in that order. The final message is reached only if
// the service accepted the request.
Result Instances::DeleteInterface(const cli::Context& c) {
  if (!HasArgs(c, 2)) return UsageFailureT("instance id and interface id are required.");
  const std::string& instance = c.Args()[0];
  const std::string& nic = c.Args()[1];
  auto confirmed = ConfirmDelete(
      c, "This will delete network interface {{.Interfaceid}} and cannot be undone. Continue?",
      {{"Interfaceid", nic}});
  if (!confirmed) return std::unexpected(confirmed.error());
  // Declining is no error: the command returns success and leaves the interface as it is.
  if (*confirmed == Confirmation::kAborted) return {};
  ProgressAlways(
      "Deleting network interface {{.Interfaceid}} from instance {{.InstanceID}} under account "
      "{{.AccountName}} as "
      "user {{.Username}}...",
      {{"Interfaceid", Entity(nic)}, {"InstanceID", Entity(instance)}});
  cc::DeleteInstancesInstanceIDNetworkInterfacesIDParams params;
  params.InstanceID = instance;
  params.ID = nic;
  if (auto ok = Client->DeleteInstancesInstanceIDNetworkInterfacesID(params); !ok) {
    return ServiceFailure(ok.error().Text());
  }
  Deleted("Network interface {{.Interfaceid}} is deleted.", {{"Interfaceid", nic}});
  return {};
}

// Prints the table of interfaces; the cells of a row must stay in the order of the column names
// passed to ListTable below.
void Instances::PrintInterfaces(
    const std::vector<std::optional<models::InstanceNetworkInterface>>& interfaces) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& n : interfaces) {
    // Skips empty entries, since everything after this line dereferences n.
    if (!n) continue;
    // The table shows just whether floating IPs exist: "{...}" stands for one or more, and "-"
    // covers both a missing and an empty list.
    const bool floating = n->FloatingIps && !n->FloatingIps->empty();
    rows.push_back({n->ID, n->Name, n->Type, Short(n->Subnet), n->PrimaryIPV4Address,
                    Number(n->PortSpeed), floating ? "{...}" : "-", Time(n->CreatedAt), n->Status});
  }
  ListTable(
      ComputeHeaders,
      {"ID", "Name", "Type", "Subnet", "Primary Address", "Speed", "FloatIPs", "Created", "Status"},
      rows);
}

// Builds the detail rows step by step, because the number of secondary addresses and security
// groups differs from interface to interface. A missing or empty list adds no row, not even its
// label.
void Instances::PrintInterface(const models::InstanceNetworkInterface& nic) {
  std::vector<DetailRow> rows = {{"ID", nic.ID},
                                 {"Name", nic.Name},
                                 {"Type", nic.Type},
                                 {"Subnet", Long(nic.Subnet)},
                                 {"Speed", Number(nic.PortSpeed)},
                                 {"Primary V4", nic.PrimaryIPV4Address}};
  // Several values of one label: the label on the first row only.
  if (nic.SecondaryAddresses) {
    // The label is declared outside the loop because its change has to last from one pass to the
    // next. std::exchange returns the current text and leaves an empty one, so two addresses give
    // a row labelled "Secondary Address" and a second row with an empty label.
    std::string_view label = "Secondary Address";
    for (const auto& address : *nic.SecondaryAddresses)
      rows.push_back({std::exchange(label, ""), address});
  }
  if (nic.SecurityGroups) {
    // A fresh label for the second list, used up in the same way by its first group.
    std::string_view label = "Security Groups";
    for (const auto& group : *nic.SecurityGroups)
      rows.push_back({std::exchange(label, ""), Long(group)});
  }
  rows.push_back({"Status", nic.Status});
  rows.push_back({"Created", Time(nic.CreatedAt)});
  DetailView(ComputeHeaders, rows);
}

}  // namespace vt::plugin::commands::kx::compute
