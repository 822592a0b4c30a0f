// The simulated VPC REST API: compute (instances with their actions,
// initialization, network interfaces and their floating IPs, volume
// attachments, profiles, images, keys), geography (regions, zones) and
// network (VPCs with address prefixes and defaults, subnets with their
// attachments, floating IPs, public gateways, network ACLs with rules,
// security groups with rules and network interfaces).
//
// Statuses follow the operations' declared success statuses: 200 for reads
// and most updates, 201 for creations, bindings and the two sub-resource
// updates of an instance, 204 for deletions.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "exchange.h"
#include "state.h"

namespace vt::sim {

class VpcApi {
 public:
  explicit VpcApi(State& state);

  // `segments` are the path segments after "v1". Checks the `version` query
  // value and dispatches; the caller has checked the bearer token.
  Response Handle(const Request& request, std::span<const std::string> segments);

  // An API error answer with a fresh trace identifier.
  Response Fail(int status, std::string_view code, std::string_view message,
                std::string_view target_name = {}, std::string_view target_type = "field");

 private:
  void AddComputeRoutes();
  void AddGeographyRoutes();
  void AddNetworkRoutes();
  void AddRuleRoutes();

  State& s_;
  Router router_;
};

// The public-key checks of the key import: an "ssh-rsa" key of 2048 or 4096
// bits. Gives the length in bits and the SHA-256 fingerprint in the usual
// "SHA256:..." form, or nullopt.
struct KeyFacts {
  int length = 0;
  std::string fingerprint;
};
std::optional<KeyFacts> InspectPublicKey(std::string_view text);

}  // namespace vt::sim
