// The table of command actions. Each entry makes the command's handler from
// the UI and the context and calls the handler operation of the command,
// for example
//   {"images", [](UI& ui, PluginContext& c, const cli::Context& x) { return compute::NewImages(ui,
//   c).List(x); }},
// A fresh handler, with a fresh service client, is made on every call.

#include "plugin/commands/commands.h"
#include "plugin/commands/kx/compute/images.h"
#include "plugin/commands/kx/compute/instances.h"
#include "plugin/commands/kx/compute/keys.h"
#include "plugin/commands/kx/geography/regions.h"
#include "plugin/commands/kx/geography/zones.h"
#include "plugin/commands/kx/network/floatingips.h"
#include "plugin/commands/kx/network/subnets.h"
#include "plugin/commands/kx/network/vpcs.h"
#include "plugin/utils/utils.h"

namespace vt::plugin::commands {
const ActionTable& KXActions() {
  static const ActionTable table = {
      {"images", [](UI& ui, PluginContext& c,
                    const cli::Context& x) { return kx::compute::NewImages(ui, c).List(x); }},
      {"image", [](UI& ui, PluginContext& c,
                   const cli::Context& x) { return kx::compute::NewImages(ui, c).Get(x); }},

      {"keys", [](UI& ui, PluginContext& c,
                  const cli::Context& x) { return kx::compute::NewKeys(ui, c).List(x); }},
      {"key", [](UI& ui, PluginContext& c,
                 const cli::Context& x) { return kx::compute::NewKeys(ui, c).Get(x); }},
      {"key-create", [](UI& ui, PluginContext& c,
                        const cli::Context& x) { return kx::compute::NewKeys(ui, c).Create(x); }},
      {"key-delete", [](UI& ui, PluginContext& c,
                        const cli::Context& x) { return kx::compute::NewKeys(ui, c).Delete(x); }},
      {"key-update", [](UI& ui, PluginContext& c,
                        const cli::Context& x) { return kx::compute::NewKeys(ui, c).Set(x); }},

      {"instances", [](UI& ui, PluginContext& c,
                       const cli::Context& x) { return kx::compute::NewInstances(ui, c).List(x); }},
      {"instance", [](UI& ui, PluginContext& c,
                      const cli::Context& x) { return kx::compute::NewInstances(ui, c).Get(x); }},
      {"instance-create",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::compute::NewInstances(ui, c).Create(x);
       }},
      {"instance-delete",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::compute::NewInstances(ui, c).Delete(x);
       }},
      {"instance-update",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::compute::NewInstances(ui, c).Set(x);
       }},
      {"instance-start",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::compute::NewInstances(ui, c).Start(x);
       }},
      {"instance-stop",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::compute::NewInstances(ui, c).Stop(x);
       }},
      {"instance-reboot",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::compute::NewInstances(ui, c).Reboot(x);
       }},
      {"instance-actions",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::compute::NewInstances(ui, c).ListActions(x);
       }},
      {"instance-action",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::compute::NewInstances(ui, c).GetAction(x);
       }},
      {"instance-action-cancel",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::compute::NewInstances(ui, c).DeleteAction(x);
       }},
      {"instance-profiles",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::compute::NewInstances(ui, c).ListProfiles(x);
       }},
      {"instance-profile",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::compute::NewInstances(ui, c).GetProfile(x);
       }},
      {"instance-network-interfaces",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::compute::NewInstances(ui, c).ListInterfaces(x);
       }},
      {"instance-network-interface",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::compute::NewInstances(ui, c).GetInterface(x);
       }},
      {"instance-network-interface-update",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::compute::NewInstances(ui, c).InterfaceSet(x);
       }},
      {"instance-network-interface-floating-ips",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::compute::NewInstances(ui, c).ListInterfaceFloatingIP(x);
       }},
      {"instance-network-interface-floating-ip",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::compute::NewInstances(ui, c).GetInterfaceFloatingIP(x);
       }},
      {"instance-network-interface-floating-ip-add",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::compute::NewInstances(ui, c).AddInterfaceFloatingIP(x);
       }},
      {"instance-network-interface-floating-ip-remove",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::compute::NewInstances(ui, c).RemoveInterfaceFloatingIP(x);
       }},
      {"instance-volume-attachments",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::compute::NewInstances(ui, c).ListVolAttachments(x);
       }},
      {"instance-volume-attachment",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::compute::NewInstances(ui, c).GetVolAttachment(x);
       }},
      {"instance-volume-attachment-update",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::compute::NewInstances(ui, c).VolAttachmentSet(x);
       }},

      {"regions", [](UI& ui, PluginContext& c,
                     const cli::Context& x) { return kx::geography::NewRegions(ui, c).List(x); }},
      {"region", [](UI& ui, PluginContext& c,
                    const cli::Context& x) { return kx::geography::NewRegions(ui, c).Get(x); }},

      {"zones", [](UI& ui, PluginContext& c,
                   const cli::Context& x) { return kx::geography::NewZones(ui, c).List(x); }},
      {"zone", [](UI& ui, PluginContext& c,
                  const cli::Context& x) { return kx::geography::NewZones(ui, c).Get(x); }},

      {"floating-ips",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::network::NewFloatingIPs(ui, c).List(x);
       }},
      {"floating-ip",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::network::NewFloatingIPs(ui, c).Get(x);
       }},
      {"floating-ip-reserve",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::network::NewFloatingIPs(ui, c).Create(x);
       }},
      {"floating-ip-release",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::network::NewFloatingIPs(ui, c).Delete(x);
       }},
      {"floating-ip-update",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::network::NewFloatingIPs(ui, c).Set(x);
       }},

      {"subnets", [](UI& ui, PluginContext& c,
                     const cli::Context& x) { return kx::network::NewSubnets(ui, c).List(x); }},
      {"subnet", [](UI& ui, PluginContext& c,
                    const cli::Context& x) { return kx::network::NewSubnets(ui, c).Get(x); }},
      {"subnet-create",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::network::NewSubnets(ui, c).Create(x);
       }},
      {"subnet-delete",
       [](UI& ui, PluginContext& c, const cli::Context& x) {
         return kx::network::NewSubnets(ui, c).Delete(x);
       }},
      {"subnet-update",
       [](UI& ui, PluginContext& c,
          const cli::Context& x) { return kx::network::NewSubnets(ui, c).Set(x); }},

      {"vpcs", [](UI& ui, PluginContext& c,
                  const cli::Context& x) { return kx::network::NewVpcs(ui, c).List(x); }},
      {"vpc", [](UI& ui, PluginContext& c,
                 const cli::Context& x) { return kx::network::NewVpcs(ui, c).Get(x); }},
      {"vpc-create", [](UI& ui, PluginContext& c,
                        const cli::Context& x) { return kx::network::NewVpcs(ui, c).Create(x); }},
      {"vpc-delete", [](UI& ui, PluginContext& c,
                        const cli::Context& x) { return kx::network::NewVpcs(ui, c).Delete(x); }},
      {"vpc-update", [](UI& ui, PluginContext& c,
                        const cli::Context& x) { return kx::network::NewVpcs(ui, c).Set(x); }},
  };
  return table;
}

}  // namespace vt::plugin::commands
