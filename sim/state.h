// The simulated cloud's data: every resource of the VPC API, the resource
// groups of the resource manager and the login identity, held in memory and
// seeded from a JSON fixture. All access goes through the simulator's lock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "wire.h"

namespace vt::sim {

// Identifiers in the 8-4-4-4-12 form, from a fixed seed so that two runs
// over the same fixture hand out the same identifiers.
class IdSource {
 public:
  std::string Uuid();
  std::string Hex(std::size_t digits);

 private:
  std::mt19937_64 engine_{0x5EED5EEDULL};
};

// The current time as the API writes it: 2019-01-01T12:00:00Z.
std::string NowText();

struct Instance {
  Json rec;  // without the references that are derived from the parts below
  std::vector<Json> nics;
  std::vector<Json> attachments;
  std::vector<Json> actions;
  Json initialization = Json::object();
};

struct Vpc {
  Json rec;
  std::vector<Json> address_prefixes;
};

struct Subnet {
  Json rec;
  std::uint32_t next_host = 4;  // the first addresses of a subnet are the cloud's own
};

struct NetworkAcl {
  Json rec;  // without "rules"
  std::vector<Json> rules;
};

struct SecurityGroup {
  Json rec;  // without "rules" and "network_interfaces"
  std::vector<Json> rules;
  std::vector<std::string> nic_ids;
};

struct State {
  // Where the next-page tokens handed out start ("<path>\n<token>" -> index):
  // a hint that spares a page the walk through the list before it, checked
  // against the list before use, since the list may have changed since.
  std::map<std::string, std::size_t, std::less<>> page_starts;
  // Origin of every href the simulator hands out, e.g. http://127.0.0.1:4711.
  std::string base_url;
  std::string account_id;
  std::string region;  // the region named in CRNs
  Json identity = Json::object();
  int resource_group_page_size = 10;

  std::vector<Json> regions;
  std::vector<Json> zones;
  std::vector<Json> profiles;
  std::vector<Json> images;
  std::vector<Json> keys;
  std::vector<Json> floating_ips;
  std::vector<Json> public_gateways;
  std::vector<Json> resource_groups;
  std::vector<Vpc> vpcs;
  std::vector<Subnet> subnets;
  std::vector<Instance> instances;
  std::vector<NetworkAcl> network_acls;
  std::vector<SecurityGroup> security_groups;

  IdSource ids;
  std::uint32_t next_public_address = 10;

  // Login state of the simulated IAM service: the one access token that the
  // APIs accept and the one refresh token that renews it.
  std::string access_token;
  std::string refresh_token;
  std::string client_secret;
  int tokens_issued = 0;

  // Fault switch: start tokens that need percent-encoding in next links.
  bool awkward_start_tokens = false;
  // Fault switch: the resource manager's next_url points at this origin.
  std::string foreign_next_origin;

  std::string Href(std::string_view path) const { return base_url + "/v1" + std::string(path); }
  std::string Crn(std::string_view type, std::string_view id) const;
};

// Bulk entries added after the fixture: collection name to count.
using Generation = std::map<std::string, int>;

// Loads a fixture (see seed.json for its shape) into a fresh state. Every
// text "${BASE}" in it becomes base_url. "generate" in the fixture and
// `extra` (which wins) add cloned entries. Returns an error text on failure.
std::optional<std::string> LoadSeed(const Json& seed, const std::string& base_url,
                                    const Generation& extra, State& state);

// Replaces every occurrence of `from` by `to` in every text of `value`.
void ReplaceInTexts(Json& value, std::string_view from, std::string_view to);

}  // namespace vt::sim
