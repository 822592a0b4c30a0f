// The floating IPs bound to a network interface of an instance.

#include "models/floating_ip.h"
#include "plugin/commands/kx/compute/instances.h"
#include "plugin/commands/kx/compute/strings.h"
#include "plugin/commands/kx/floating_ip_cells.h"

namespace vt::plugin::commands::kx::compute {

namespace cc = client::compute;

namespace {

// The three identifiers of the single-IP commands.
struct Address {
  // The members are references into the context's argument list, not copies, so an Address is
  // valid just as long as the Context it was made from and must not be kept beyond the command
  // call.
  const std::string& instance;
  const std::string& nic;
  const std::string& ip;
};

// Reads positions 0, 1 and 2 without a check of its own; the three callers first make sure with
// HasArgs(c, 3) that these exist.
Address AddressOf(const cli::Context& c) { return {c.Args()[0], c.Args()[1], c.Args()[2]}; }

// The get, put and delete requests have separate parameter types with the same three field names,
// so one template fills them all. Params appears in the return type alone and cannot be deduced,
// which is why callers name it explicitly.
template <class Params>
Params ParamsOf(const Address& a) {
  Params params;
  params.InstanceID = a.instance;
  params.NetworkInterfaceID = a.nic;
  params.Address = a.ip;
  return params;
}

}  // namespace

// Takes the instance id and the interface id. The argument count is checked before the first
// access to Args(), and a failed request ends the command before the payload is touched.
Result Instances::ListInterfaceFloatingIP(const cli::Context& c) {
  if (!HasArgs(c, 2)) return UsageFailureT("instance id and nic id are required.");
  const std::string& instance = c.Args()[0];
  Progress(c,
           "Listing floatingips of instance {{.InstanceID}} under account {{.AccountName}} as user "
           "{{.Username}}...",
           {{"InstanceID", Entity(instance)}});
  cc::GetInstancesInstanceIDNetworkInterfacesNetworkInterfaceIDFloatingIpsParams params;
  params.InstanceID = instance;
  params.NetworkInterfaceID = c.Args()[1];
  auto ok = Client->GetInstancesInstanceIDNetworkInterfacesNetworkInterfaceIDFloatingIps(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  // This is a reference into the answer held by ok, which therefore has to stay alive until the
  // output is done. The list itself is optional.
  const auto& ips = Payload(*ok).FloatingIps;
  if (JSONWanted(c)) {
    // The list as the service sent it; an answer without one gives null.
    JSON(ips);
  } else {
    // For the table a missing list becomes an empty one, so PrintFloatingIPList needs no case for
    // it and prints a table without rows.
    PrintFloatingIPList(ips ? *ips : std::vector<std::optional<models::FloatingIP>>{});
  }
  return {};
}

// Looks up one address on one interface; Show receives PrintFloatingIP as the printer for the
// single object.
Result Instances::GetInterfaceFloatingIP(const cli::Context& c) {
  if (!HasArgs(c, 3)) return UsageFailureT("instance id, nic id and address are required.");
  const Address a = AddressOf(c);
  Progress(c,
           "Getting floatingip {{.FloatingIP}} of instance {{.InstanceID}} under account "
           "{{.AccountName}} as user "
           "{{.Username}}...",
           {{"FloatingIP", Entity(a.ip)}, {"InstanceID", Entity(a.instance)}});
  auto params = ParamsOf<
      cc::GetInstancesInstanceIDNetworkInterfacesNetworkInterfaceIDFloatingIpsAddressParams>(a);
  auto ok =
      Client->GetInstancesInstanceIDNetworkInterfacesNetworkInterfaceIDFloatingIpsAddress(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  return Show(c, Payload(*ok), &Instances::PrintFloatingIP);
}

// Binds the address with a PUT on its own path, so the request carries the three identifiers and
// no further settings. The answer is a floating IP and goes through the same printer as in
// GetInterfaceFloatingIP.
Result Instances::AddInterfaceFloatingIP(const cli::Context& c) {
  if (!HasArgs(c, 3)) return UsageFailureT("instance id, nic id and address are required.");
  const Address a = AddressOf(c);
  Progress(c,
           "Creating floatingip {{.FloatingIP}} for instance {{.InstanceID}} under account "
           "{{.AccountName}} as user "
           "{{.Username}}...",
           {{"FloatingIP", Entity(a.ip)}, {"InstanceID", Entity(a.instance)}});
  auto params = ParamsOf<
      cc::PutInstancesInstanceIDNetworkInterfacesNetworkInterfaceIDFloatingIpsAddressParams>(a);
  auto ok =
      Client->PutInstancesInstanceIDNetworkInterfacesNetworkInterfaceIDFloatingIpsAddress(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  return Show(c, Payload(*ok), &Instances::PrintFloatingIP);
}

// Asks first, then deletes. The order matters: nothing is announced or sent until the confirmation
// has come back positive.
Result Instances::RemoveInterfaceFloatingIP(const cli::Context& c) {
  if (!HasArgs(c, 3)) return UsageFailureT("instance id, nic id and address are required.");
  const Address a = AddressOf(c);
  auto confirmed = ConfirmDelete(
      c, "This will delete floatingip {{.Floatingip}} and cannot be undone. Continue?",
      {{"Floatingip", a.ip}});
  // Two different outcomes end here: a prompt that failed hands its error on, while a user who
  // declined gets an ordinary, successful return with no request made.
  if (!confirmed) return std::unexpected(confirmed.error());
  if (*confirmed == Confirmation::kAborted) return {};
  ProgressAlways(
      "Deleting floatingip {{.FloatingipID}} from instance {{.InstanceID}} under account "
      "{{.AccountName}} as user "
      "{{.Username}}...",
      {{"FloatingipID", Entity(a.ip)}, {"InstanceID", Entity(a.instance)}});
  auto params = ParamsOf<
      cc::DeleteInstancesInstanceIDNetworkInterfacesNetworkInterfaceIDFloatingIpsAddressParams>(a);
  // The answer to a delete has nothing to print, so ok lives just inside this if and is looked at
  // for its error alone.
  if (auto ok =
          Client->DeleteInstancesInstanceIDNetworkInterfacesNetworkInterfaceIDFloatingIpsAddress(
              params);
      !ok) {
    return ServiceFailure(ok.error().Text());
  }
  Deleted("Floatingip {{.FloatingipID}} is deleted.", {{"FloatingipID", a.ip}});
  return {};
}

// Builds one row per IP. The resource group is given in its Short form here, while the detail view
// of PrintFloatingIP uses Long.
void Instances::PrintFloatingIPList(const std::vector<std::optional<models::FloatingIP>>& ips) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& ip : ips) {
    // Entries are optional and an empty one is skipped, so three entries with one empty give two
    // rows.
    if (ip) rows.push_back(FloatingIPListRow(*ip, Short(ip->ResourceGroup)));
  }
  ListTable(ComputeHeaders,
            {"ID", "Address", "Name", "Target", "Target Type", "Created", "Status", "Zone",
             "Resource Group"},
            rows);
}

void Instances::PrintFloatingIP(const models::FloatingIP& ip) {
  std::string type = "-";
  std::string target_ip;  // an empty cell when unbound
  if (ip.Target) {
    // The target is dereferenced here, so this has to stay inside the check that there is one.
    const bool intf = FloatingIPTargetIsInterface(*ip.Target);
    type = intf ? "intf" : "gw";
    target_ip = intf ? ip.Target->PrimaryIPV4Address : "-";
  }
  DetailView(ComputeHeaders, {{"ID", ip.ID},
                              {"Address", ip.Address},
                              {"Name", ip.Name},
                              {"Target", FloatingIPTargetLabel(ip)},
                              {"Target Type", type},
                              {"Target IP", target_ip},
                              {"Created", Time(ip.CreatedAt)},
                              {"Status", ip.Status},
                              {"Zone", FloatingIPZoneName(ip)},
                              {"Resource Group", Long(ip.ResourceGroup)}});
}

}  // namespace vt::plugin::commands::kx::compute
