// Geography and the VPC, address-prefix, subnet and floating-IP part of the
// simulated VPC API.

#include <algorithm>

#include "vpc_api.h"
#include "vpc_support.h"

namespace vt::sim {
namespace {

// ---------------------------------------------------------------- regions and zones

Response ListRegions(Ctx c, const Request&, const Params&) {
  // Starting from an explicit array keeps the reply a JSON list when there are no regions; a
  // default-constructed Json would serialise as null. The other list handlers that build their own
  // reply do the same.
  Json list = Json::array();
  for (const auto& region : c.s.regions) list.push_back(region);
  return Response::FromJson(200, Json{{"regions", list}});
}

// The region is looked up by its name, since the path carries a name and not an id. The stored
// record goes out unchanged.
Response GetRegion(Ctx c, const Request&, const Params& p) {
  const Json* region = FindKey(c.s.regions, "name", Param(p, "name"));
  if (region == nullptr) return NotFound(c, "Region", Param(p, "name"));
  return Response::FromJson(200, *region);
}

// Looks the region up before filtering, so that an unknown region gives a not-found reply while a
// known region without zones gives an empty list.
Response ListZones(Ctx c, const Request&, const Params& p) {
  const auto& region = Param(p, "region_name");
  if (FindKey(c.s.regions, "name", region) == nullptr) return NotFound(c, "Region", region);
  Json list = Json::array();
  for (const auto& zone : c.s.zones) {
    if (Matches(zone, "region.name", region)) list.push_back(zone);
  }
  return Response::FromJson(200, Json{{"zones", list}});
}

// Tests the region first, so the not-found reply names the part of the path that is wrong: the
// region if that is unknown, otherwise the zone.
Response GetZone(Ctx c, const Request&, const Params& p) {
  const auto& region = Param(p, "region_name");
  if (FindKey(c.s.regions, "name", region) == nullptr) return NotFound(c, "Region", region);
  for (const auto& zone : c.s.zones) {
    // Both tests are needed: a zone that exists but belongs to another region must not be returned
    // under this region's path.
    if (TextOf(zone, "name") == Param(p, "zone_name") && Matches(zone, "region.name", region)) {
      return Response::FromJson(200, zone);
    }
  }
  return NotFound(c, "Zone", Param(p, "zone_name"));
}

// ---------------------------------------------------------------- VPCs

bool InVpc(const Json& rec, std::string_view vpc_id) { return Matches(rec, "vpc.id", vpc_id); }

// Narrows the VPCs to the queried resource group first and pages the result afterwards, so pages
// are cut from matching records and not from the full store.
Response ListVpcs(Ctx c, const Request& r, const Params&) {
  const auto picked = InQueriedGroup(r, c.s.vpcs);
  return PageById(c, r, "/vpcs", "vpcs", picked);
}

Response GetVpc(Ctx c, const Request&, const Params& p) {
  const Vpc* vpc = FindId(c.s.vpcs, Param(p, "id"));
  if (vpc == nullptr) return NotFound(c, "VPC", Param(p, "id"));
  return Response::FromJson(200, vpc->rec);
}

// Works in stages: field shapes are gathered in check, then values, references and conflicts are
// tested, and only then is state built up. Keep new failure returns above the AddDefaultAcl call,
// or a rejected request could leave default objects behind that belong to no stored VPC.
Response CreateVpc(Ctx c, const Request& r, const Params&) {
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  auto name = check.Name(*body, "name");
  const auto is_default = check.Bool(*body, "is_default").value_or(false);
  const auto classic = check.Bool(*body, "classic_access").value_or(false);
  const auto management = check.Text(*body, "address_prefix_management");
  const Json* acl_ident = check.Object(*body, "default_network_acl");
  // ChooseGroup reports problems through check as well, so the pointer must not be dereferenced
  // until check.ok() has passed.
  const Json* group = ChooseGroup(c.s, *body, check);
  if (!check.ok()) return check.Error(c.api);
  // An omitted mode passes this test and counts as auto further down, where the prefixes are
  // generated.
  if (management && *management != "auto" && *management != "manual") {
    return c.api.Fail(400, "validation_invalid_value",
                      "The address prefix management must be auto or manual.",
                      "address_prefix_management");
  }
  const NetworkAcl* given_acl = nullptr;
  // An object from which Ref draws nothing is treated like an omitted field, so the VPC gets a new
  // default ACL. One that does name an ACL must resolve, otherwise the request fails.
  if (acl_ident != nullptr && !Ref(*acl_ident).empty()) {
    given_acl = FindIdentity(c.s.network_acls, *acl_ident);
    if (given_acl == nullptr) {
      return c.api.Fail(400, "network_acl_not_found", "The network ACL does not exist.",
                        "default_network_acl");
    }
  }
  // The id is drawn before the name test because an unnamed VPC takes its name from it: an id
  // starting 3f2a91c4 gives vpc-3f2a91c4. The generated name then goes through the same uniqueness
  // test as a supplied one.
  const auto id = c.s.ids.Uuid();
  if (!name) name = "vpc-" + id.substr(0, 8);
  if (NameTaken(c.s.vpcs, *name)) return NameConflict(c, "VPC", *name);
  // At most one stored VPC may carry the default flag. The scan runs only when the request asks
  // for it, and a record without the flag counts as not default.
  if (is_default && std::any_of(c.s.vpcs.begin(), c.s.vpcs.end(),
                                [](const Vpc& v) { return v.rec.value("is_default", false); })) {
    return c.api.Fail(400, "vpc_default_exists",
                      "The region has a default VPC already; only one VPC can be the default.",
                      "is_default");
  }
  Vpc vpc;
  Json& rec = vpc.rec;
  rec["id"] = id;
  rec["crn"] = c.s.Crn("vpc", id);
  rec["href"] = c.s.Href("/vpcs/" + id);
  rec["name"] = *name;
  rec["resource_type"] = "vpc";
  rec["classic_access"] = classic;
  rec["created_at"] = NowText();
  rec["is_default"] = is_default;
  rec["resource_group"] = GroupRef(c.s, *group);
  rec["status"] = "available";
  // The defaults created next belong to the same resource group as the VPC. They are handed the
  // partly filled record, so its id, crn, href and name have to be set before this point.
  const auto group_ref = rec["resource_group"];
  rec["default_network_acl"] =
      given_acl != nullptr ? Ref(given_acl->rec) : AddDefaultAcl(c.s, rec, group_ref);
  // The security group is created for the new VPC in every case, whereas an ACL named in the body
  // is shared by reference and no new one is made.
  rec["default_security_group"] = AddDefaultSecurityGroup(c.s, rec, group_ref);
  if (management.value_or("auto") == "auto") {
    // Gives each zone of the simulator's region one /18. The second octet is 100 + (VPC count %
    // 40) * 3 + n, with the new VPC not yet counted. With three zones, the first VPC gets 10.101,
    // 10.102 and 10.103, the next one 10.104 to 10.106, and a count of 39 ends at 10.220. After 40
    // the numbers repeat, which the API allows because overlap is tested within one VPC only.
    int n = 0;
    for (const auto& zone : c.s.zones) {
      if (!Matches(zone, "region.name", c.s.region)) continue;
      const auto pid = c.s.ids.Uuid();
      // The entries of the braced list are evaluated from left to right, so the ++n in the name
      // takes effect before the CIDR reads n. Moving the cidr entry above the name entry would
      // shift the ranges by one and leave the name and the octet out of step.
      vpc.address_prefixes.push_back(Json{
          {"id", pid},
          {"href", c.s.Href("/vpcs/" + id + "/address_prefixes/" + pid)},
          {"name", *name + "-prefix-" + std::to_string(++n)},
          {"cidr",
           "10." + std::to_string(100 + (c.s.vpcs.size() % 40) * 3 + static_cast<std::size_t>(n)) +
               ".0.0/18"},
          {"created_at", NowText()},
          {"is_default", true},
          {"zone", ZoneRef(zone)}});
    }
  }
  // After the move the local record, and the rec reference to it, no longer hold the data, so the
  // reply is read from the stored element.
  c.s.vpcs.push_back(std::move(vpc));
  return Response::FromJson(201, c.s.vpcs.back().rec);
}

// Rename does the body parsing, the checks and the change itself. It yields a response only on
// failure, which is passed straight on; an empty result means that the record is ready to be
// returned.
Response UpdateVpc(Ctx c, const Request& r, const Params& p) {
  Vpc* vpc = FindId(c.s.vpcs, Param(p, "id"));
  if (vpc == nullptr) return NotFound(c, "VPC", Param(p, "id"));
  if (auto failed = Rename(c, r, c.s.vpcs, *vpc, "VPC")) return *failed;
  return Response::FromJson(200, vpc->rec);
}

// Refuses while dependants exist, then removes what was created along with the VPC, and the VPC
// itself last. Address prefixes need no step of their own because they are stored inside the Vpc.
Response DeleteVpc(Ctx c, const Request&, const Params& p) {
  Vpc* vpc = FindId(c.s.vpcs, Param(p, "id"));
  if (vpc == nullptr) return NotFound(c, "VPC", Param(p, "id"));
  // The id is kept as a separate value because the scans and the erasures below all compare
  // against it.
  const auto id = TextOf(vpc->rec, "id");
  const bool busy = std::any_of(c.s.subnets.begin(), c.s.subnets.end(),
                                [&](const Subnet& s) { return InVpc(s.rec, id); }) ||
                    std::any_of(c.s.instances.begin(), c.s.instances.end(),
                                [&](const Instance& i) { return InVpc(i.rec, id); }) ||
                    std::any_of(c.s.public_gateways.begin(), c.s.public_gateways.end(),
                                [&](const Json& g) { return InVpc(g, id); });
  if (busy) {
    return c.api.Fail(
        400, "vpc_in_use",
        "The VPC still holds subnets, instances or public gateways; delete them first.", "id",
        "parameter");
  }
  // The id of the default security group is read up front so that this group is removed by
  // identity, while other groups of the VPC are found through their vpc reference.
  const auto default_sg = Member(vpc->rec, "default_security_group");
  const auto sg_id = default_sg ? TextOf(*default_sg, "id") : std::string();
  std::erase_if(c.s.security_groups, [&](const SecurityGroup& g) {
    return TextOf(g.rec, "id") == sg_id || InVpc(g.rec, id);
  });
  // ACLs go by their own vpc reference and not by the VPC's default_network_acl. A default ACL
  // that belongs to another VPC therefore survives the deletion.
  std::erase_if(c.s.network_acls, [&](const NetworkAcl& a) { return InVpc(a.rec, id); });
  vpc = FindId(c.s.vpcs, id);
  EraseItem(c.s.vpcs, vpc);
  return Response::Empty(204);
}

// ---------------------------------------------------------------- address prefixes

bool Within(const Cidr& outer, const Cidr& inner) {
  return inner.prefix >= outer.prefix &&
         (inner.network & ~static_cast<std::uint32_t>(outer.Size() - 1)) == outer.network;
}

// CIDR blocks are aligned powers of two, so two of them are either disjoint or nested. Testing
// containment both ways is therefore a full overlap test, and equal blocks count as overlapping.
bool Overlaps(const Cidr& a, const Cidr& b) { return Within(a, b) || Within(b, a); }

// Works out has_subnets afresh on a copy at each call. The stored prefix never carries the flag,
// so creating or deleting a subnet needs no update here. DeletePrefix relies on the same
// calculation.
Json RenderPrefix(const State& s, const Vpc& vpc, const Json& prefix) {
  Json out = prefix;
  bool used = false;
  if (const auto range = ParseCidr(TextOf(prefix, "cidr"))) {
    for (const auto& subnet : s.subnets) {
      const auto block = ParseCidr(TextOf(subnet.rec, "ipv4_cidr_block"));
      // A subnet counts if it belongs to this VPC and lies wholly inside the range. The VPC test
      // matters because different VPCs may use the same addresses. Blocks that don't parse are
      // passed over.
      if (InVpc(subnet.rec, TextOf(vpc.rec, "id")) && block && Within(*range, *block)) used = true;
    }
  }
  out["has_subnets"] = used;
  return out;
}

Response ListPrefixes(Ctx c, const Request&, const Params& p) {
  const Vpc* vpc = FindId(c.s.vpcs, Param(p, "vpc_id"));
  if (vpc == nullptr) return NotFound(c, "VPC", Param(p, "vpc_id"));
  Json list = Json::array();
  for (const auto& prefix : vpc->address_prefixes) list.push_back(RenderPrefix(c.s, *vpc, prefix));
  return Response::FromJson(200, Json{{"address_prefixes", list}});
}

// The prefix is searched for inside the VPC from the path, so an existing prefix id under the
// wrong VPC gives a not-found reply.
Response GetPrefix(Ctx c, const Request&, const Params& p) {
  Vpc* vpc = FindId(c.s.vpcs, Param(p, "vpc_id"));
  if (vpc == nullptr) return NotFound(c, "VPC", Param(p, "vpc_id"));
  const Json* prefix = FindId(vpc->address_prefixes, Param(p, "id"));
  if (prefix == nullptr) return NotFound(c, "Address prefix", Param(p, "id"));
  return Response::FromJson(200, RenderPrefix(c.s, *vpc, *prefix));
}

// Ranges and names have to be unique within the one VPC; prefixes of other VPCs are not consulted.
Response CreatePrefix(Ctx c, const Request& r, const Params& p) {
  Vpc* vpc = FindId(c.s.vpcs, Param(p, "vpc_id"));
  if (vpc == nullptr) return NotFound(c, "VPC", Param(p, "vpc_id"));
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  auto name = check.Name(*body, "name");
  const auto cidr_text = check.Text(*body, "cidr", true);
  const Json* zone_ident = check.Object(*body, "zone", true);
  const auto is_default = check.Bool(*body, "is_default").value_or(false);
  if (!check.ok()) return check.Error(c.api);
  // cidr was read as a required field, so after check.ok() the optional holds a value and may be
  // dereferenced.
  const auto cidr = ParseCidr(*cidr_text);
  if (!cidr) return c.api.Fail(400, "invalid_cidr", "The CIDR block is not valid.", "cidr");
  const Json* zone = FindIdentity(c.s.zones, *zone_ident);
  if (zone == nullptr) return c.api.Fail(400, "zone_not_found", "The zone does not exist.", "zone");
  for (const auto& other : vpc->address_prefixes) {
    const auto range = ParseCidr(TextOf(other, "cidr"));
    if (range && Overlaps(*range, *cidr)) {
      return c.api.Fail(400, "address_prefix_overlap",
                        "The range overlaps another address prefix of the VPC.", "cidr");
    }
  }
  const auto id = c.s.ids.Uuid();
  if (!name) name = "prefix-" + id.substr(0, 8);
  if (NameTaken(vpc->address_prefixes, *name)) return NameConflict(c, "Address prefix", *name);
  Json prefix =
      Json{{"id", id},
           {"href", c.s.Href("/vpcs/" + TextOf(vpc->rec, "id") + "/address_prefixes/" + id)},
           {"name", *name},
           {"cidr", *cidr_text},
           {"created_at", NowText()},
           {"is_default", is_default},
           {"zone", ZoneRef(*zone)}};
  // The stored record is the plain one; has_subnets is added to the reply alone. It can be true
  // from the start if a subnet already lies in the new range.
  vpc->address_prefixes.push_back(prefix);
  return Response::FromJson(201, RenderPrefix(c.s, *vpc, prefix));
}

// Changes the name and the default flag only. Both are validated before either is written, so a
// refused request leaves the prefix as it was.
Response UpdatePrefix(Ctx c, const Request& r, const Params& p) {
  Vpc* vpc = FindId(c.s.vpcs, Param(p, "vpc_id"));
  if (vpc == nullptr) return NotFound(c, "VPC", Param(p, "vpc_id"));
  Json* prefix = FindId(vpc->address_prefixes, Param(p, "id"));
  if (prefix == nullptr) return NotFound(c, "Address prefix", Param(p, "id"));
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  const auto name = check.Name(*body, "name");
  const auto is_default = check.Bool(*body, "is_default");
  if (!check.ok()) return check.Error(c.api);
  // Passing the prefix itself as the exception lets a request repeat the current name without a
  // conflict.
  if (name && NameTaken(vpc->address_prefixes, *name, prefix)) {
    return NameConflict(c, "Address prefix", *name);
  }
  if (name) (*prefix)["name"] = *name;
  if (is_default) (*prefix)["is_default"] = *is_default;
  return Response::FromJson(200, RenderPrefix(c.s, *vpc, *prefix));
}

Response DeletePrefix(Ctx c, const Request&, const Params& p) {
  Vpc* vpc = FindId(c.s.vpcs, Param(p, "vpc_id"));
  if (vpc == nullptr) return NotFound(c, "VPC", Param(p, "vpc_id"));
  Json* prefix = FindId(vpc->address_prefixes, Param(p, "id"));
  if (prefix == nullptr) return NotFound(c, "Address prefix", Param(p, "id"));
  // Asks RenderPrefix and not the stored record, since the flag exists only in rendered copies.
  if (RenderPrefix(c.s, *vpc, *prefix).value("has_subnets", false)) {
    return c.api.Fail(400, "address_prefix_in_use", "Subnets use the address prefix.", "id",
                      "parameter");
  }
  EraseItem(vpc->address_prefixes, static_cast<const Json*>(prefix));
  return Response::Empty(204);
}

// ---------------------------------------------------------------- network ACL references

// The network ACL that `owner` refers to under `member`; `what` and `id`
// name the owner when it refers to none that exists.
Response ReferencedAcl(Ctx c, const Json& owner, const char* member, std::string_view what,
                       std::string_view id) {
  const NetworkAcl* acl = Referenced(c.s.network_acls, owner, member);
  if (acl == nullptr) return NotFound(c, what, id);
  return Response::FromJson(200, RenderAcl(c.s, *acl));
}

// Points `owner`'s `member` at the network ACL that the body names by its
// id under `field`.
Response ReferAcl(Ctx c, const Request& r, Json& owner, const char* member, const char* field) {
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  const auto id = check.Text(*body, field, true);
  if (!check.ok()) return check.Error(c.api);
  const NetworkAcl* acl = FindId(c.s.network_acls, *id);
  if (acl == nullptr) {
    return c.api.Fail(400, "network_acl_not_found", "The network ACL does not exist.", field);
  }
  // Only a reference is stored, so several owners can share an ACL, and later changes to it show
  // up when it is rendered through any of them.
  owner[member] = Ref(acl->rec);
  return Response::FromJson(201, RenderAcl(c.s, *acl));
}

// ---------------------------------------------------------------- VPC defaults

Response GetDefaultAcl(Ctx c, const Request&, const Params& p) {
  const Vpc* vpc = FindId(c.s.vpcs, Param(p, "vpc_id"));
  if (vpc == nullptr) return NotFound(c, "VPC", Param(p, "vpc_id"));
  // The reply is the full rendered ACL, not the short reference held in the VPC record.
  // ReferencedAcl also answers not-found if the reference leads nowhere.
  return ReferencedAcl(c, vpc->rec, "default_network_acl", "Default network ACL of VPC",
                       Param(p, "vpc_id"));
}

Response SetDefaultAcl(Ctx c, const Request& r, const Params& p) {
  Vpc* vpc = FindId(c.s.vpcs, Param(p, "vpc_id"));
  if (vpc == nullptr) return NotFound(c, "VPC", Param(p, "vpc_id"));
  // This route takes the ACL id from the body field identifier, while the subnet route uses id.
  // The new default affects subnets created later; existing subnets hold a reference of their own,
  // copied at creation.
  return ReferAcl(c, r, vpc->rec, "default_network_acl", "identifier");
}

Response GetDefaultSecurityGroup(Ctx c, const Request&, const Params& p) {
  const Vpc* vpc = FindId(c.s.vpcs, Param(p, "vpc_id"));
  if (vpc == nullptr) return NotFound(c, "VPC", Param(p, "vpc_id"));
  const SecurityGroup* group = Referenced(c.s.security_groups, vpc->rec, "default_security_group");
  if (group == nullptr) return NotFound(c, "Default security group of VPC", Param(p, "vpc_id"));
  Json out = RenderSecurityGroup(c.s, *group);
  // Removes the member from the rendered copy only, so this view of the group differs from the
  // full rendering while the stored group stays intact.
  out.erase("network_interfaces");
  return Response::FromJson(200, out);
}

// ---------------------------------------------------------------- subnets

Response ListSubnets(Ctx c, const Request& r, const Params&) {
  const auto filters =
      Filters(r, {"network_acl.crn", "network_acl.id", "network_acl.name", "resource_group.id",
                  "vpc.crn", "vpc.id", "vpc.name", "zone.name"});
  return PageById(c, r, "/subnets", "subnets", MatchingAll(c.s.subnets, filters));
}

Response GetSubnet(Ctx c, const Request&, const Params& p) {
  const Subnet* subnet = FindId(c.s.subnets, Param(p, "id"));
  if (subnet == nullptr) return NotFound(c, "Subnet", Param(p, "id"));
  return Response::FromJson(200, subnet->rec);
}

// A public gateway that a subnet may use: same VPC and zone.
const Json* UsableGateway(Ctx c, const Json& ident, std::string_view vpc_id, std::string_view zone,
                          std::string_view path, BodyCheck& check) {
  // Problems are recorded in check under path. The result is null exactly when a failure was
  // recorded here, so callers that see check.ok() afterwards may dereference it.
  const Json* gateway = FindIdentity(c.s.public_gateways, ident);
  if (gateway == nullptr) {
    check.Fail(path, "The public gateway does not exist.", "public_gateway_not_found");
  } else if (!InVpc(*gateway, vpc_id) || !Matches(*gateway, "zone.name", zone)) {
    check.Fail(path, "The public gateway is in another VPC or zone than the subnet.",
               "public_gateway_mismatch");
    return nullptr;
  }
  return gateway;
}

// Settles the address range first, then the ACL and gateway, then the name, and stores the subnet
// last. Nothing is added to the store until every test has passed. If both a block and an address
// count are given, the block wins and the count is not looked at.
Response CreateSubnet(Ctx c, const Request& r, const Params&) {
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  auto name = check.Name(*body, "name");
  const Json* vpc_ident = check.Object(*body, "vpc", true);
  const Json* zone_ident = check.Object(*body, "zone", true);
  const auto ip_version = check.Text(*body, "ip_version");
  const auto block = check.Text(*body, "ipv4_cidr_block");
  const auto total = check.Int(*body, "total_ipv4_address_count");
  const Json* acl_ident = check.Object(*body, "network_acl");
  const Json* gateway_ident = check.Object(*body, "public_gateway");
  const Json* group = ChooseGroup(c.s, *body, check);
  if (!check.ok()) return check.Error(c.api);
  if (ip_version && *ip_version != "ipv4") {
    if (*ip_version == "ipv6" || *ip_version == "both") {
      return c.api.Fail(400, "ipv6_not_supported", "Only IPv4 subnets are supported.",
                        "ip_version");
    }
    return c.api.Fail(400, "validation_invalid_value",
                      "The IP version must be one of ipv4, ipv6, both.", "ip_version");
  }
  const Vpc* vpc = FindIdentity(c.s.vpcs, *vpc_ident);
  if (vpc == nullptr) return c.api.Fail(400, "vpc_not_found", "The VPC does not exist.", "vpc");
  const Json* zone = FindIdentity(c.s.zones, *zone_ident);
  if (zone == nullptr) return c.api.Fail(400, "zone_not_found", "The zone does not exist.", "zone");
  const auto vpc_id = TextOf(vpc->rec, "id");

  std::optional<Cidr> cidr;
  // An empty block string counts as not given, so the request can still succeed through the
  // address count.
  if (block && !block->empty()) {
    cidr = ParseCidr(*block);
    // The limits match those of the count branch: /29 has 8 addresses and /16 has 65536.
    if (!cidr || cidr->prefix > 29 || cidr->prefix < 16) {
      return c.api.Fail(400, "invalid_cidr",
                        "The IPv4 CIDR block must be a network range from /16 to /29.",
                        "ipv4_cidr_block");
    }
  } else if (total) {
    // Finds the smallest block that holds the count, stopping at /16. For 256 it stops at /24,
    // whose size matches. For 300 it stops at /23, whose 512 addresses differ, so the count is
    // refused.
    int prefix = 32;
    while (prefix > 16 && (std::uint64_t{1} << (32 - prefix)) < static_cast<std::uint64_t>(*total))
      --prefix;
    // The size comparison rejects counts that are not powers of two, zero, and values above 65536.
    // A negative count turns into a huge unsigned number and fails here too. The second condition
    // rejects 1, 2 and 4, which are powers of two but too small.
    if ((std::uint64_t{1} << (32 - prefix)) != static_cast<std::uint64_t>(*total) || prefix > 29) {
      return c.api.Fail(400, "validation_invalid_value",
                        "The address count must be a power of two from 8 to 65536.",
                        "total_ipv4_address_count");
    }
    // Picks the first free range of that size in 10.250.0.0/15.
    for (std::uint32_t start = (10u << 24) | (250u << 16); start < ((10u << 24) | (252u << 16));
         start += static_cast<std::uint32_t>(std::uint64_t{1} << (32 - prefix))) {
      const Cidr candidate{start, prefix};
      // Only subnets of the same VPC block a candidate, so two VPCs can be given the same range.
      const bool taken = std::any_of(c.s.subnets.begin(), c.s.subnets.end(), [&](const Subnet& s) {
        const auto used = ParseCidr(TextOf(s.rec, "ipv4_cidr_block"));
        return InVpc(s.rec, vpc_id) && used && Overlaps(*used, candidate);
      });
      if (!taken) {
        cidr = candidate;
        break;
      }
    }
    // The optional is still empty only if the loop went through all candidates without finding a
    // free one.
    if (!cidr) return c.api.Fail(400, "subnet_exhausted", "No free range of that size is left.");
  } else {
    return c.api.Fail(400, "validation_required_field_missing",
                      "Either ipv4_cidr_block or total_ipv4_address_count is required.",
                      "ipv4_cidr_block");
  }
  // This test matters for a block given by the caller; a range picked by the search has already
  // passed the same comparison. Past this point cidr always holds a value.
  for (const auto& other : c.s.subnets) {
    const auto used = ParseCidr(TextOf(other.rec, "ipv4_cidr_block"));
    if (InVpc(other.rec, vpc_id) && used && Overlaps(*used, *cidr)) {
      return c.api.Fail(400, "subnet_overlap",
                        "The CIDR block overlaps subnet " + TextOf(other.rec, "name") + ".",
                        "ipv4_cidr_block");
    }
  }
  // The ACL is chosen in order: the one named in the body, else the VPC's default. If the default
  // can't be resolved, acl stays null and the subnet is stored without a network_acl member.
  const NetworkAcl* acl = nullptr;
  if (acl_ident != nullptr && !Ref(*acl_ident).empty()) {
    acl = FindIdentity(c.s.network_acls, *acl_ident);
    if (acl == nullptr) {
      return c.api.Fail(400, "network_acl_not_found", "The network ACL does not exist.",
                        "network_acl");
    }
  } else if (const Json* ref = Member(vpc->rec, "default_network_acl")) {
    acl = FindId(c.s.network_acls, TextOf(*ref, "id"));
  }
  const Json* gateway = nullptr;
  if (gateway_ident != nullptr) {
    gateway =
        UsableGateway(c, *gateway_ident, vpc_id, TextOf(*zone, "name"), "public_gateway", check);
    // check was clean before this call, so a failure now can only come from UsableGateway.
    if (!check.ok()) return check.Error(c.api);
  }
  const auto id = c.s.ids.Uuid();
  if (!name) name = "subnet-" + id.substr(0, 8);
  // Subnet names are unique per VPC and not across the whole store, hence the scan with a VPC test
  // where VPCs and floating IPs use NameTaken.
  if (std::any_of(c.s.subnets.begin(), c.s.subnets.end(), [&](const Subnet& s) {
        return InVpc(s.rec, vpc_id) && TextOf(s.rec, "name") == *name;
      })) {
    return NameConflict(c, "Subnet", *name);
  }
  const auto size = static_cast<std::int64_t>(cidr->Size());
  Subnet subnet;
  Json& rec = subnet.rec;
  rec["id"] = id;
  rec["crn"] = c.s.Crn("subnet", id);
  rec["href"] = c.s.Href("/subnets/" + id);
  rec["name"] = *name;
  rec["resource_type"] = "subnet";
  // Five addresses of each subnet are not available for use: a /24 reports 251 of 256, and the
  // smallest block, a /29, 3 of 8.
  rec["available_ipv4_address_count"] = size - 5;
  rec["created_at"] = NowText();
  rec["ip_version"] = "ipv4";
  // The text is rebuilt from the parsed range, so that blocks given by the caller and blocks found
  // by the search are stored in the same form.
  rec["ipv4_cidr_block"] = FormatIpv4(cidr->network) + "/" + std::to_string(cidr->prefix);
  if (acl != nullptr) rec["network_acl"] = Ref(acl->rec);
  if (gateway != nullptr) rec["public_gateway"] = Ref(*gateway);
  rec["resource_group"] = GroupRef(c.s, *group);
  rec["status"] = "available";
  rec["total_ipv4_address_count"] = size;
  rec["vpc"] = Ref(vpc->rec);
  rec["zone"] = ZoneRef(*zone);
  // The record has been moved into the store, so the reply must come from the stored element and
  // not from rec.
  c.s.subnets.push_back(std::move(subnet));
  return Response::FromJson(201, c.s.subnets.back().rec);
}

// Resolves the name, ACL and gateway first and writes them together at the end, so that a failure
// in one leaves the others unapplied. The address range is fixed at creation and can't be changed
// here.
Response UpdateSubnet(Ctx c, const Request& r, const Params& p) {
  Subnet* subnet = FindId(c.s.subnets, Param(p, "id"));
  if (subnet == nullptr) return NotFound(c, "Subnet", Param(p, "id"));
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  const auto name = check.Name(*body, "name");
  const Json* acl_ident = check.Object(*body, "network_acl");
  const Json* gateway_ident = check.Object(*body, "public_gateway");
  if (!check.ok()) return check.Error(c.api);
  const auto vpc_id = Member(subnet->rec, "vpc") ? TextOf(subnet->rec["vpc"], "id") : std::string();
  if (name && std::any_of(c.s.subnets.begin(), c.s.subnets.end(), [&](const Subnet& s) {
        // The subnet is told apart from the others by its address in the store, which lets it keep
        // its current name without a conflict.
        return &s != subnet && InVpc(s.rec, vpc_id) && TextOf(s.rec, "name") == *name;
      })) {
    return NameConflict(c, "Subnet", *name);
  }
  const NetworkAcl* acl = nullptr;
  // Unlike on creation, there is no fallback to the VPC's default: an ACL object in the body has
  // to resolve to an existing ACL.
  if (acl_ident != nullptr) {
    acl = FindIdentity(c.s.network_acls, *acl_ident);
    if (acl == nullptr) {
      return c.api.Fail(400, "network_acl_not_found", "The network ACL does not exist.",
                        "network_acl");
    }
  }
  const Json* gateway = nullptr;
  if (gateway_ident != nullptr) {
    const Json* zone = Member(subnet->rec, "zone");
    gateway = UsableGateway(c, *gateway_ident, vpc_id, zone ? TextOf(*zone, "name") : "",
                            "public_gateway", check);
    if (!check.ok()) return check.Error(c.api);
  }
  if (name) subnet->rec["name"] = *name;
  // A null pointer means that the body had no such field, and the existing reference then stays.
  // DetachSubnetGateway is what takes a gateway off again.
  if (acl != nullptr) subnet->rec["network_acl"] = Ref(acl->rec);
  if (gateway != nullptr) subnet->rec["public_gateway"] = Ref(*gateway);
  return Response::FromJson(200, subnet->rec);
}

// A subnet is in use as soon as one network interface of an instance refers to it. The interfaces
// are searched through their instances, whatever VPC those are in.
bool SubnetInUse(const State& s, std::string_view id) {
  for (const auto& inst : s.instances) {
    for (const auto& nic : inst.nics) {
      if (Matches(nic, "subnet.id", id)) return true;
    }
  }
  return false;
}

Response DeleteSubnet(Ctx c, const Request&, const Params& p) {
  Subnet* subnet = FindId(c.s.subnets, Param(p, "id"));
  if (subnet == nullptr) return NotFound(c, "Subnet", Param(p, "id"));
  if (SubnetInUse(c.s, Param(p, "id"))) {
    return c.api.Fail(400, "subnet_in_use",
                      "Network interfaces still use the subnet; delete them first.", "id",
                      "parameter");
  }
  EraseItem(c.s.subnets, static_cast<const Subnet*>(subnet));
  return Response::Empty(204);
}

// The subnet's own reference decides. The VPC's default plays no part here, even if the subnet has
// no ACL.
Response GetSubnetAcl(Ctx c, const Request&, const Params& p) {
  const Subnet* subnet = FindId(c.s.subnets, Param(p, "subnet_id"));
  if (subnet == nullptr) return NotFound(c, "Subnet", Param(p, "subnet_id"));
  return ReferencedAcl(c, subnet->rec, "network_acl", "Network ACL of subnet",
                       Param(p, "subnet_id"));
}

Response SetSubnetAcl(Ctx c, const Request& r, const Params& p) {
  Subnet* subnet = FindId(c.s.subnets, Param(p, "subnet_id"));
  if (subnet == nullptr) return NotFound(c, "Subnet", Param(p, "subnet_id"));
  return ReferAcl(c, r, subnet->rec, "network_acl", "id");
}

// Answers not-found both for a subnet without a gateway reference and for a reference that no
// longer leads to a stored gateway.
Response GetSubnetGateway(Ctx c, const Request&, const Params& p) {
  const Subnet* subnet = FindId(c.s.subnets, Param(p, "subnet_id"));
  if (subnet == nullptr) return NotFound(c, "Subnet", Param(p, "subnet_id"));
  const Json* gateway = Referenced(c.s.public_gateways, subnet->rec, "public_gateway");
  if (gateway == nullptr) return NotFound(c, "Public gateway of subnet", Param(p, "subnet_id"));
  return Response::FromJson(200, *gateway);
}

Response SetSubnetGateway(Ctx c, const Request& r, const Params& p) {
  Subnet* subnet = FindId(c.s.subnets, Param(p, "subnet_id"));
  if (subnet == nullptr) return NotFound(c, "Subnet", Param(p, "subnet_id"));
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  // The value is discarded on purpose: the call only makes a missing id a failure. The lookup
  // itself takes the whole body as the gateway's identity.
  check.Text(*body, "id", true);
  if (!check.ok()) return check.Error(c.api);
  const Json* zone = Member(subnet->rec, "zone");
  const Json* vpc = Member(subnet->rec, "vpc");
  const Json* gateway = UsableGateway(c, *body, vpc ? TextOf(*vpc, "id") : "",
                                      zone ? TextOf(*zone, "name") : "", "id", check);
  if (!check.ok()) return check.Error(c.api);
  // gateway is not null here, because UsableGateway records a failure whenever it returns null.
  subnet->rec["public_gateway"] = Ref(*gateway);
  return Response::FromJson(201, *gateway);
}

Response DetachSubnetGateway(Ctx c, const Request&, const Params& p) {
  Subnet* subnet = FindId(c.s.subnets, Param(p, "subnet_id"));
  if (subnet == nullptr) return NotFound(c, "Subnet", Param(p, "subnet_id"));
  // Detaching is not idempotent: a second call finds no reference and answers not-found. The
  // gateway itself stays in the store, since only the subnet's reference is removed.
  if (Member(subnet->rec, "public_gateway") == nullptr) {
    return NotFound(c, "Public gateway of subnet", Param(p, "subnet_id"));
  }
  subnet->rec.erase("public_gateway");
  return Response::Empty(204);
}

// ---------------------------------------------------------------- floating IPs

Response ListFloatingIps(Ctx c, const Request& r, const Params&) {
  const auto filters = Filters(r, {"resource_group.id", "zone.name"});
  return PageById(c, r, "/floating_ips", "floating_ips", MatchingAll(c.s.floating_ips, filters));
}

Response GetFloatingIp(Ctx c, const Request&, const Params& p) {
  const Json* fip = FindId(c.s.floating_ips, Param(p, "id"));
  if (fip == nullptr) return NotFound(c, "Floating IP", Param(p, "id"));
  return Response::FromJson(200, *fip);
}

// The network interface that a body's "target" names, checked for a bind.
NicSpot TargetNic(Ctx c, const Json& target, const Json* except_fip, BodyCheck& check) {
  // Returns an empty spot exactly when it has recorded a failure in check, so callers test
  // check.ok() before they use the instance or interface.
  NicSpot spot;
  const auto id = TextOf(target, "id");
  if (!id.empty()) spot = FindNic(c.s, id);
  if (spot.nic == nullptr) {
    check.Fail("target", "The target network interface does not exist.", "target_not_found");
    return {};
  }
  for (const auto& other : c.s.floating_ips) {
    const Json* bound = Member(other, "target");
    // An interface can have one floating IP. The exception is compared by address, so except_fip
    // must point into the store; with it, an update may name the interface that the IP is already
    // bound to.
    if (&other != except_fip && bound != nullptr && TextOf(*bound, "id") == id) {
      check.Fail("target", "The network interface already has a floating IP.",
                 "network_interface_has_floating_ip");
      return {};
    }
  }
  return spot;
}

// The IP gets its zone either from the body or from the instance that owns the target interface.
// Giving one of the two and never both rules out a contradiction between them.
Response CreateFloatingIp(Ctx c, const Request& r, const Params&) {
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  auto name = check.Name(*body, "name");
  const Json* zone_ident = check.Object(*body, "zone");
  const Json* target = check.Object(*body, "target");
  const Json* group = ChooseGroup(c.s, *body, check);
  if (!check.ok()) return check.Error(c.api);
  // The two null tests are equal when both fields are missing or both are present. The error
  // points at zone if neither was given and at target if both were.
  if ((zone_ident == nullptr) == (target == nullptr)) {
    return c.api.Fail(400, "validation_one_of_required",
                      "Exactly one of zone and target must be given.",
                      zone_ident == nullptr ? "zone" : "target");
  }
  Json zone_ref;
  NicSpot spot;
  if (zone_ident != nullptr) {
    const Json* zone = FindIdentity(c.s.zones, *zone_ident);
    if (zone == nullptr)
      return c.api.Fail(400, "zone_not_found", "The zone does not exist.", "zone");
    zone_ref = ZoneRef(*zone);
  } else {
    // There is no existing floating IP to exempt, so an interface that has any bound to it is
    // refused.
    spot = TargetNic(c, *target, nullptr, check);
    if (!check.ok()) return check.Error(c.api);
    const Json* zone = Member(spot.instance->rec, "zone");
    zone_ref = zone ? *zone : Json::object();
  }
  const auto id = c.s.ids.Uuid();
  if (!name) name = "fip-" + id.substr(0, 8);
  if (NameTaken(c.s.floating_ips, *name)) return NameConflict(c, "Floating IP", *name);
  Json fip = Json::object();
  fip["id"] = id;
  fip["crn"] = c.s.Crn("floating-ip", id);
  fip["href"] = c.s.Href("/floating_ips/" + id);
  fip["name"] = *name;
  // The address is taken after the last failure return, so a rejected request doesn't use one up.
  fip["address"] = AllocatePublicAddress(c.s);
  fip["created_at"] = NowText();
  fip["resource_group"] = GroupRef(c.s, *group);
  fip["status"] = "available";
  // The interface is set only on the target path. An IP created from a zone alone is stored
  // without a target member, which is how an unbound IP is recognised.
  if (spot.nic != nullptr) fip["target"] = NicTarget(*spot.nic);
  fip["zone"] = zone_ref;
  c.s.floating_ips.push_back(fip);
  return Response::FromJson(201, fip);
}

// Can rename the IP, bind it, or move it to another interface. All tests come before the two
// writes, so a refused target also leaves the name unchanged.
Response UpdateFloatingIp(Ctx c, const Request& r, const Params& p) {
  Json* fip = FindId(c.s.floating_ips, Param(p, "id"));
  if (fip == nullptr) return NotFound(c, "Floating IP", Param(p, "id"));
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  const auto name = check.Name(*body, "name");
  const Json* target = check.Object(*body, "target");
  if (!check.ok()) return check.Error(c.api);
  if (name && NameTaken(c.s.floating_ips, *name, fip)) return NameConflict(c, "Floating IP", *name);
  NicSpot spot;
  if (target != nullptr) {
    spot = TargetNic(c, *target, fip, check);
    if (!check.ok()) return check.Error(c.api);
    const Json* nic_zone = Member(spot.instance->rec, "zone");
    // The IP keeps the zone it was created with, so the new interface has to be in that same zone.
    // The test is skipped if the instance has no zone recorded.
    if (nic_zone != nullptr && !Matches(*fip, "zone.name", TextOf(*nic_zone, "name"))) {
      return c.api.Fail(400, "floating_ip_zone_mismatch",
                        "The network interface is in another zone than the floating IP.", "target");
    }
  }
  if (name) (*fip)["name"] = *name;
  // Overwriting target is all that a move takes: TargetNic finds bindings by scanning these
  // records, so the former interface counts as free at once.
  if (spot.nic != nullptr) (*fip)["target"] = NicTarget(*spot.nic);
  return Response::FromJson(200, *fip);
}

Response DeleteFloatingIp(Ctx c, const Request&, const Params& p) {
  Json* fip = FindId(c.s.floating_ips, Param(p, "id"));
  if (fip == nullptr) return NotFound(c, "Floating IP", Param(p, "id"));
  const Json* target = Member(*fip, "target");
  // Only use by a public gateway blocks deletion. An IP bound to a network interface may be
  // deleted, and the binding disappears with the record.
  if (target != nullptr && TextOf(*target, "resource_type") == "public_gateway") {
    return c.api.Fail(400, "floating_ip_in_use",
                      "A public gateway uses the floating IP; delete the gateway first.", "id",
                      "parameter");
  }
  EraseItem(c.s.floating_ips, static_cast<const Json*>(fip));
  return Response::Empty(204);
}

}  // namespace

// The placeholder names are part of the contract with the handlers, which read them through Param.
// GetRegion expects name while the zone handlers expect region_name, so a rename has to be made on
// both sides.
void VpcApi::AddGeographyRoutes() {
  const Routes add(router_, Ctx{*this, s_});
  add("GET", "regions", ListRegions);
  add("GET", "regions/{name}", GetRegion);
  add("GET", "regions/{region_name}/zones", ListZones);
  add("GET", "regions/{region_name}/zones/{zone_name}", GetZone);
}

// The same rule holds here: handlers for a VPC or subnet itself read id, while those for something
// beneath it read vpc_id or subnet_id. The address prefix routes need both, with id standing for
// the prefix.
void VpcApi::AddNetworkRoutes() {
  const Routes add(router_, Ctx{*this, s_});
  add("GET", "vpcs", ListVpcs);
  add("POST", "vpcs", CreateVpc);
  add("GET", "vpcs/{id}", GetVpc);
  add("PATCH", "vpcs/{id}", UpdateVpc);
  add("DELETE", "vpcs/{id}", DeleteVpc);
  add("GET", "vpcs/{vpc_id}/address_prefixes", ListPrefixes);
  add("POST", "vpcs/{vpc_id}/address_prefixes", CreatePrefix);
  add("GET", "vpcs/{vpc_id}/address_prefixes/{id}", GetPrefix);
  add("PATCH", "vpcs/{vpc_id}/address_prefixes/{id}", UpdatePrefix);
  add("DELETE", "vpcs/{vpc_id}/address_prefixes/{id}", DeletePrefix);
  add("GET", "vpcs/{vpc_id}/default_network_acl", GetDefaultAcl);
  add("PUT", "vpcs/{vpc_id}/default_network_acl", SetDefaultAcl);
  add("GET", "vpcs/{vpc_id}/default_security_group", GetDefaultSecurityGroup);
  add("GET", "subnets", ListSubnets);
  add("POST", "subnets", CreateSubnet);
  add("GET", "subnets/{id}", GetSubnet);
  add("PATCH", "subnets/{id}", UpdateSubnet);
  add("DELETE", "subnets/{id}", DeleteSubnet);
  add("GET", "subnets/{subnet_id}/network_acl", GetSubnetAcl);
  add("PUT", "subnets/{subnet_id}/network_acl", SetSubnetAcl);
  add("GET", "subnets/{subnet_id}/public_gateway", GetSubnetGateway);
  add("PUT", "subnets/{subnet_id}/public_gateway", SetSubnetGateway);
  add("DELETE", "subnets/{subnet_id}/public_gateway", DetachSubnetGateway);
  add("GET", "floating_ips", ListFloatingIps);
  add("POST", "floating_ips", CreateFloatingIp);
  add("GET", "floating_ips/{id}", GetFloatingIp);
  add("PATCH", "floating_ips/{id}", UpdateFloatingIp);
  add("DELETE", "floating_ips/{id}", DeleteFloatingIp);
}

}  // namespace vt::sim
