// Public gateways, network ACLs with their rules, and security groups with
// their rules and network interfaces, in the simulated VPC API.

#include <algorithm>
#include <variant>

#include "vpc_api.h"
#include "vpc_support.h"

namespace vt::sim {
namespace {

// Compares exactly, so case matters: "tcp" passes the protocol lists below and "TCP" does not.
bool OneOf(std::string_view value, std::initializer_list<std::string_view> allowed) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// ---------------------------------------------------------------- network ACL rules

// Reads the fields of a network ACL rule into `rule` (a new rule when
// `creating`). Field paths carry `prefix` ("rules." inside an ACL body).
void ReadAclRule(const Json& spec, const std::string& prefix, bool creating, Json& rule,
                 BodyCheck& check) {
  // The last argument marks the field as required, so a new rule must carry action and direction,
  // while a PATCH may leave out either one and keep the stored value.
  const auto action = check.Text(spec, prefix + "action", creating);
  const auto direction = check.Text(spec, prefix + "direction", creating);
  const auto name = check.Name(spec, prefix + "name");
  const auto source = check.Text(spec, prefix + "source");
  const auto destination = check.Text(spec, prefix + "destination");
  const auto protocol = check.Text(spec, prefix + "protocol");
  // All six fields are read before this test, and the checks below dereference only optionals that
  // are set, so a field left out of a PATCH is not an error.
  if (!check.ok()) return;
  if (action && !OneOf(*action, {"allow", "deny"})) {
    return check.Fail(prefix + "action", "The action must be allow or deny.");
  }
  if (direction && !OneOf(*direction, {"ingress", "egress"})) {
    return check.Fail(prefix + "direction", "The direction must be ingress or egress.");
  }
  if (protocol && !OneOf(*protocol, {"all", "icmp", "tcp", "udp"})) {
    return check.Fail(prefix + "protocol", "The protocol must be one of all, icmp, tcp, udp.");
  }
  if (action) rule["action"] = *action;
  if (direction) rule["direction"] = *direction;
  if (name) rule["name"] = *name;
  // Defaults apply only to a new rule. On an update an absent source, destination or protocol must
  // leave the stored value alone; without the creating test, a PATCH that only renames a rule
  // would widen it to all addresses and protocols.
  if (source || creating) rule["source"] = source.value_or("0.0.0.0/0");
  if (destination || creating) rule["destination"] = destination.value_or("0.0.0.0/0");
  if (protocol || creating) rule["protocol"] = protocol.value_or("all");
  // Each key is checked and written in turn, so a failure at a later key leaves the earlier ones
  // already in the rule. Callers therefore pass a scratch rule and store it only when the check is
  // still ok.
  for (const char* key :
       {"port_min", "port_max", "source_port_min", "source_port_max", "code", "type"}) {
    const auto value = check.Int(spec, prefix + key);
    if (!check.ok()) return;
    // Both ends are inclusive: 0 and 65535 are accepted, -1 and 65536 are refused. The same bounds
    // serve the port fields, code and type.
    if (value && (*value < 0 || *value > 65535)) {
      return check.Fail(prefix + key, std::string("The value of ") + key + " is out of range.");
    }
    if (value) rule[key] = *value;
  }
}

// Builds the part of a rule that the request does not have to supply. The parent's id goes into
// the href, so the ACL's id must be known before its first rule is made. The rule is not stored
// here; the caller fills it and adds it to the list.
Json NewAclRule(State& s, std::string_view acl_id) {
  const auto id = s.ids.Uuid();
  Json rule = Json::object();
  rule["id"] = id;
  rule["href"] = s.Href("/network_acls/" + std::string(acl_id) + "/rules/" + id);
  // A fallback name from the first eight characters of the id. ReadAclRule overwrites it when the
  // body has a name, and CreateAcl does so when it copies a rule that has one.
  rule["name"] = "rule-" + id.substr(0, 8);
  rule["created_at"] = NowText();
  rule["ip_version"] = "ipv4";
  return rule;
}

// A rule as the API shows it: with the rule it stands before.
Json RenderAclRule(const NetworkAcl& acl, std::size_t index) {
  Json out = acl.rules[index];
  // The value of before is worked out from the position and is not kept in the stored rule. With
  // rules A, B, C, A shows B, B shows C and C has no before; once B is deleted, A shows C with no
  // further bookkeeping. The index must be the one in the full list.
  if (index + 1 < acl.rules.size()) out["before"] = Ref(acl.rules[index + 1]);
  return out;
}

// Gives a pointer into the stored list, or null when no ACL has the id. The name argument is the
// route's placeholder: "id" on the ACL routes and "network_acl_id" on the rule routes.
NetworkAcl* AclOf(Ctx c, const Params& p, const char* name) {
  return FindId(c.s.network_acls, Param(p, name));
}

Response ListAcls(Ctx c, const Request& r, const Params&) {
  const auto picked = InQueriedGroup(r, c.s.network_acls);
  return PageById(c, r, "/network_acls", "network_acls", picked,
                  [&](const NetworkAcl& acl) { return RenderAcl(c.s, acl); });
}

Response GetAcl(Ctx c, const Request&, const Params& p) {
  const NetworkAcl* acl = AclOf(c, p, "id");
  if (acl == nullptr) return NotFound(c, "Network ACL", Param(p, "id"));
  return Response::FromJson(200, RenderAcl(c.s, *acl));
}

// Builds the whole ACL in a local and appends it only after the rules, VPC and name have passed,
// so a refused request leaves no half-made ACL in the state.
Response CreateAcl(Ctx c, const Request& r, const Params&) {
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  auto name = check.Name(*body, "name");
  const Json* rules = check.Array(*body, "rules");
  const Json* source = check.Object(*body, "source_network_acl");
  const Json* vpc_ident = check.Object(*body, "vpc");
  // ChooseGroup reports its problems through the same check, so the group pointer is dereferenced
  // only after the ok test that follows.
  const Json* group = ChooseGroup(c.s, *body, check);
  if (!check.ok()) return check.Error(c.api);
  const auto id = c.s.ids.Uuid();
  NetworkAcl acl;
  // Rules copied from the source ACL come first and keep their order; rules given in the body are
  // added behind them when both are present.
  if (source != nullptr) {
    const NetworkAcl* from = FindIdentity(c.s.network_acls, *source);
    if (from == nullptr) {
      return c.api.Fail(400, "network_acl_not_found", "The source network ACL does not exist.",
                        "source_network_acl");
    }
    for (const auto& rule : from->rules) {
      Json copy = NewAclRule(c.s, id);
      for (const auto& [key, value] : rule.items()) {
        // The copy keeps its own id, href and creation time, because the source's href points into
        // the source ACL. Everything else, the name included, replaces what NewAclRule put there.
        if (key != "id" && key != "href" && key != "created_at") copy[key] = value;
      }
      acl.rules.push_back(std::move(copy));
    }
  }
  if (rules != nullptr) {
    for (const auto& spec : *rules) {
      // Null entries in the array are skipped and do not count as empty rules, which would fail
      // for want of an action.
      if (spec.is_null()) continue;
      Json rule = NewAclRule(c.s, id);
      // The prefix makes errors name the nested field, such as "rules.action". The first bad rule
      // ends the request, and the rules gathered so far go away with the local ACL.
      ReadAclRule(spec, "rules.", true, rule, check);
      if (!check.ok()) return check.Error(c.api);
      acl.rules.push_back(std::move(rule));
    }
  }
  // The VPC is optional for an ACL. Without one the record gets no vpc member at all, where
  // CreateGroup and CreateGateway insist on it.
  const Vpc* vpc = nullptr;
  if (vpc_ident != nullptr) {
    vpc = FindIdentity(c.s.vpcs, *vpc_ident);
    if (vpc == nullptr) return c.api.Fail(400, "vpc_not_found", "The VPC does not exist.", "vpc");
  }
  // The default is chosen before the uniqueness test, so a generated name goes through the same
  // check as a given one.
  if (!name) name = "acl-" + id.substr(0, 8);
  if (NameTaken(c.s.network_acls, *name)) return NameConflict(c, "Network ACL", *name);
  acl.rec = Json{{"id", id},
                 {"crn", c.s.Crn("network-acl", id)},
                 {"href", c.s.Href("/network_acls/" + id)},
                 {"name", *name},
                 {"created_at", NowText()},
                 {"resource_group", GroupRef(c.s, *group)}};
  if (vpc != nullptr) acl.rec["vpc"] = Ref(vpc->rec);
  c.s.network_acls.push_back(std::move(acl));
  // The local was moved from, so the answer is rendered from the stored element.
  return Response::FromJson(201, RenderAcl(c.s, c.s.network_acls.back()));
}

Response UpdateAcl(Ctx c, const Request& r, const Params& p) {
  NetworkAcl* acl = AclOf(c, p, "id");
  if (acl == nullptr) return NotFound(c, "Network ACL", Param(p, "id"));
  // Rename works on the stored ACL and gets the full list along with it. A result that is set is
  // the answer to send back; an unset one means the ACL can be rendered as it now stands.
  if (auto failed = Rename(c, r, c.s.network_acls, *acl, "Network ACL")) return *failed;
  return Response::FromJson(200, RenderAcl(c.s, *acl));
}

Response DeleteAcl(Ctx c, const Request&, const Params& p) {
  NetworkAcl* acl = AclOf(c, p, "id");
  if (acl == nullptr) return NotFound(c, "Network ACL", Param(p, "id"));
  const auto id = Param(p, "id");
  // Use is recorded on the other side: a subnet names its ACL under network_acl.id and a VPC names
  // its default under default_network_acl.id. Erasing the ACL while either remains would leave
  // that reference pointing at nothing.
  const bool busy =
      std::any_of(c.s.subnets.begin(), c.s.subnets.end(),
                  [&](const Subnet& s) { return Matches(s.rec, "network_acl.id", id); }) ||
      std::any_of(c.s.vpcs.begin(), c.s.vpcs.end(),
                  [&](const Vpc& v) { return Matches(v.rec, "default_network_acl.id", id); });
  if (busy) {
    return c.api.Fail(400, "network_acl_in_use", "Subnets or a VPC still use the network ACL.",
                      "id", "parameter");
  }
  EraseItem(c.s.network_acls, static_cast<const NetworkAcl*>(acl));
  return Response::Empty(204);
}

Response ListAclRules(Ctx c, const Request& r, const Params& p) {
  const NetworkAcl* acl = AclOf(c, p, "network_acl_id");
  if (acl == nullptr) return NotFound(c, "Network ACL", Param(p, "network_acl_id"));
  const auto direction = FirstValue(r.query, "direction");
  // Holds positions in the full rule list and not copies, because RenderAclRule needs the real
  // neighbour. With ingress, egress, ingress and a filter on ingress this becomes 0 and 2, and the
  // first item's before still names the egress rule that the page leaves out.
  std::vector<std::size_t> picked;
  for (std::size_t i = 0; i < acl->rules.size(); ++i) {
    // An empty direction parameter counts as no filter.
    if (direction && !direction->empty() && TextOf(acl->rules[i], "direction") != *direction)
      continue;
    picked.push_back(i);
  }
  // The count and both callbacks work on positions in the filtered list, and each callback maps
  // them back through picked to the real rule.
  return Page(
      c.s, c.api, r, "/network_acls/" + Param(p, "network_acl_id") + "/rules", "rules",
      picked.size(), [&](std::size_t i) { return TextOf(acl->rules[picked[i]], "id"); },
      [&](std::size_t i) { return RenderAclRule(*acl, picked[i]); });
}

Response GetAclRule(Ctx c, const Request&, const Params& p) {
  NetworkAcl* acl = AclOf(c, p, "network_acl_id");
  if (acl == nullptr) return NotFound(c, "Network ACL", Param(p, "network_acl_id"));
  const Json* rule = FindId(acl->rules, Param(p, "id"));
  if (rule == nullptr) return NotFound(c, "Network ACL rule", Param(p, "id"));
  // The pointer found above is turned back into a position, since the before link depends on where
  // the rule stands.
  return Response::FromJson(200, RenderAclRule(*acl, IndexOf(acl->rules, rule)));
}

// Places `rule` in front of the rule that `before` names, else at the end;
// gives its index, or the error answer when `before` names no rule.
std::variant<std::size_t, Response> PlaceRule(Ctx c, NetworkAcl& acl, Json rule,
                                              const Json* before) {
  // One past the last rule, so inserting there appends.
  std::size_t at = acl.rules.size();
  // A body value whose reference comes out empty is handled like a missing before, and the rule
  // goes last.
  if (before != nullptr && !Ref(*before).empty()) {
    const Json* next = FindIdentity(acl.rules, *before);
    if (next == nullptr) {
      return c.api.Fail(400, "network_acl_rule_not_found",
                        "The rule named by before does not exist.", "before");
    }
    at = IndexOf(acl.rules, next);
  }
  // Inserting at the neighbour's position pushes the neighbour and all after it back by one. For
  // A, B, C and a before that names B, the position is 1 and the list becomes A, new, B, C.
  // Pointers to rules taken before this call must not be used afterwards, which is why an index is
  // returned.
  acl.rules.insert(acl.rules.begin() + static_cast<std::ptrdiff_t>(at), std::move(rule));
  return at;
}

Response CreateAclRule(Ctx c, const Request& r, const Params& p) {
  NetworkAcl* acl = AclOf(c, p, "network_acl_id");
  if (acl == nullptr) return NotFound(c, "Network ACL", Param(p, "network_acl_id"));
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  // The rule is completed in a local first; PlaceRule is the only step that changes the ACL, and
  // it inserts nothing when it fails.
  Json rule = NewAclRule(c.s, Param(p, "network_acl_id"));
  ReadAclRule(*body, "", true, rule, check);
  // Read after the rule's own fields but before the ok test, so that one test covers both.
  const Json* before = check.Object(*body, "before");
  if (!check.ok()) return check.Error(c.api);
  // Rule names are compared within this ACL only, so two ACLs may each have a rule of the same
  // name. A generated name is checked too.
  if (NameTaken(acl->rules, TextOf(rule, "name")))
    return NameConflict(c, "Rule", TextOf(rule, "name"));
  auto placed = PlaceRule(c, *acl, std::move(rule), before);
  if (auto* failure = std::get_if<Response>(&placed)) return *failure;
  return Response::FromJson(201, RenderAclRule(*acl, std::get<std::size_t>(placed)));
}

// Changes the fields of a rule and, when the body has a before, its place in the list. Validation
// runs on a copy, so a refused PATCH leaves the stored rule and the order as they were.
Response UpdateAclRule(Ctx c, const Request& r, const Params& p) {
  NetworkAcl* acl = AclOf(c, p, "network_acl_id");
  if (acl == nullptr) return NotFound(c, "Network ACL", Param(p, "network_acl_id"));
  Json* rule = FindId(acl->rules, Param(p, "id"));
  if (rule == nullptr) return NotFound(c, "Network ACL rule", Param(p, "id"));
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  // The copy carries over id, href and creation time, which ReadAclRule does not write, as well as
  // every field the body leaves out.
  Json changed = *rule;
  ReadAclRule(*body, "", false, changed, check);
  const Json* before = check.Object(*body, "before");
  if (!check.ok()) return check.Error(c.api);
  // The stored rule is passed as the one to leave out of the comparison; otherwise a PATCH that
  // keeps the name would conflict with itself.
  if (NameTaken(acl->rules, TextOf(changed, "name"), rule)) {
    return NameConflict(c, "Rule", TextOf(changed, "name"));
  }
  // With no new neighbour the rule is overwritten where it stands, and its order is unchanged.
  if (before == nullptr || Ref(*before).empty()) {
    *rule = std::move(changed);
    return Response::FromJson(200, RenderAclRule(*acl, IndexOf(acl->rules, rule)));
  }
  // Moving a rule: its new neighbour must exist before it leaves its place.
  const Json* next = FindIdentity(acl->rules, *before);
  // A rule cannot stand before itself: it is erased first, so the lookup in PlaceRule would then
  // fail and the rule would be lost.
  if (next == nullptr || next == rule) {
    return c.api.Fail(400, "network_acl_rule_not_found",
                      "The rule named by before does not exist or is the rule itself.", "before");
  }
  // From here the pointers rule and next are stale, so PlaceRule looks the neighbour up again in
  // the shortened list. Moving A before C in A, B, C first leaves B, C, where C is at 1, and the
  // result is B, A, C. Taking the position before the erase would be off by one here.
  EraseItem(acl->rules, static_cast<const Json*>(rule));
  auto placed = PlaceRule(c, *acl, std::move(changed), before);
  if (auto* failure = std::get_if<Response>(&placed)) return *failure;
  return Response::FromJson(200, RenderAclRule(*acl, std::get<std::size_t>(placed)));
}

Response DeleteAclRule(Ctx c, const Request&, const Params& p) {
  NetworkAcl* acl = AclOf(c, p, "network_acl_id");
  if (acl == nullptr) return NotFound(c, "Network ACL", Param(p, "network_acl_id"));
  const Json* rule = FindId(acl->rules, Param(p, "id"));
  if (rule == nullptr) return NotFound(c, "Network ACL rule", Param(p, "id"));
  // Nothing else needs mending: the rule in front gets its new before the next time it is
  // rendered.
  EraseItem(acl->rules, rule);
  return Response::Empty(204);
}

// ---------------------------------------------------------------- public gateways

Response ListGateways(Ctx c, const Request& r, const Params&) {
  const auto picked = InQueriedGroup(r, c.s.public_gateways);
  return PageById(c, r, "/public_gateways", "public_gateways", picked);
}

Response GetGateway(Ctx c, const Request&, const Params& p) {
  const Json* gateway = FindId(c.s.public_gateways, Param(p, "id"));
  if (gateway == nullptr) return NotFound(c, "Public gateway", Param(p, "id"));
  return Response::FromJson(200, *gateway);
}

// Creates the gateway and ties it to a floating IP, either one the caller names or a newly
// reserved one. All refusals come before the first change to the stored lists, so a failed request
// leaves no reserved address behind.
Response CreateGateway(Ctx c, const Request& r, const Params&) {
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  auto name = check.Name(*body, "name");
  const Json* vpc_ident = check.Object(*body, "vpc", true);
  const Json* zone_ident = check.Object(*body, "zone", true);
  const Json* fip_ident = check.Object(*body, "floating_ip");
  const Json* group = ChooseGroup(c.s, *body, check);
  if (!check.ok()) return check.Error(c.api);
  const Vpc* vpc = FindIdentity(c.s.vpcs, *vpc_ident);
  if (vpc == nullptr) return c.api.Fail(400, "vpc_not_found", "The VPC does not exist.", "vpc");
  const Json* zone = FindIdentity(c.s.zones, *zone_ident);
  if (zone == nullptr) return c.api.Fail(400, "zone_not_found", "The zone does not exist.", "zone");
  const auto vpc_id = TextOf(vpc->rec, "id");
  // A VPC may have one gateway in each zone. Both parts must match, so a second gateway in another
  // zone of the same VPC is accepted.
  if (std::any_of(c.s.public_gateways.begin(), c.s.public_gateways.end(), [&](const Json& g) {
        return Matches(g, "vpc.id", vpc_id) && Matches(g, "zone.name", TextOf(*zone, "name"));
      })) {
    return c.api.Fail(400, "public_gateway_exists",
                      "The VPC has a public gateway in this zone already.", "zone");
  }
  // Stays null when the body names no floating IP, and that is the sign further down to reserve
  // one.
  Json* fip = nullptr;
  if (fip_ident != nullptr && !Ref(*fip_ident).empty()) {
    fip = FindIdentity(c.s.floating_ips, *fip_ident);
    // The second try: when the identity lookup finds nothing, an address in the body is compared
    // with the stored addresses.
    if (fip == nullptr && !TextOf(*fip_ident, "address").empty()) {
      fip = FindKey(c.s.floating_ips, "address", TextOf(*fip_ident, "address"));
    }
    if (fip == nullptr) {
      return c.api.Fail(400, "floating_ip_not_found", "The floating IP does not exist.",
                        "floating_ip");
    }
    // The presence of a target is what marks a floating IP as bound; DeleteGateway removes that
    // member to free it again.
    if (Member(*fip, "target") != nullptr) {
      return c.api.Fail(400, "floating_ip_in_use", "The floating IP is bound already.",
                        "floating_ip");
    }
  }
  const auto id = c.s.ids.Uuid();
  if (!name) name = "gateway-" + id.substr(0, 8);
  // This must stay ahead of the reservation below, since a name conflict found later would leave a
  // floating IP with no gateway.
  if (NameTaken(c.s.public_gateways, *name)) return NameConflict(c, "Public gateway", *name);
  Json gateway = Json::object();
  gateway["id"] = id;
  gateway["crn"] = c.s.Crn("public-gateway", id);
  gateway["href"] = c.s.Href("/public_gateways/" + id);
  gateway["name"] = *name;
  gateway["resource_type"] = "public_gateway";
  gateway["created_at"] = NowText();
  if (fip == nullptr) {
    // The gateway reserves an address of its own.
    const auto fid = c.s.ids.Uuid();
    // The address gets an id, crn and href of its own and shares the gateway's resource group and
    // zone. A gateway called "gw" gets a floating IP called "gw-address".
    Json reserved = Json{{"id", fid},
                         {"crn", c.s.Crn("floating-ip", fid)},
                         {"href", c.s.Href("/floating_ips/" + fid)},
                         {"name", *name + "-address"},
                         {"address", AllocatePublicAddress(c.s)},
                         {"created_at", NowText()},
                         {"resource_group", GroupRef(c.s, *group)},
                         {"status", "available"},
                         {"zone", ZoneRef(*zone)}};
    c.s.floating_ips.push_back(std::move(reserved));
    // Taken after the append, because the local was moved from and the target has to be written
    // into the stored record. From here on both cases, named and reserved, go the same way.
    fip = &c.s.floating_ips.back();
  }
  (*fip)["target"] = Json{{"crn", gateway["crn"]},
                          {"href", gateway["href"]},
                          {"id", id},
                          {"name", *name},
                          {"resource_type", "public_gateway"}};
  // The link is kept on both sides: the floating IP has the gateway as its target, and the gateway
  // holds a reference that also shows the address.
  Json fip_ref = Ref(*fip);
  fip_ref["address"] = TextOf(*fip, "address");
  gateway["floating_ip"] = std::move(fip_ref);
  gateway["resource_group"] = GroupRef(c.s, *group);
  gateway["status"] = "available";
  gateway["vpc"] = Ref(vpc->rec);
  gateway["zone"] = ZoneRef(*zone);
  c.s.public_gateways.push_back(gateway);
  return Response::FromJson(201, gateway);
}

Response UpdateGateway(Ctx c, const Request& r, const Params& p) {
  Json* gateway = FindId(c.s.public_gateways, Param(p, "id"));
  if (gateway == nullptr) return NotFound(c, "Public gateway", Param(p, "id"));
  if (auto failed = Rename(c, r, c.s.public_gateways, *gateway, "Public gateway")) return *failed;
  return Response::FromJson(200, *gateway);
}

Response DeleteGateway(Ctx c, const Request&, const Params& p) {
  Json* gateway = FindId(c.s.public_gateways, Param(p, "id"));
  if (gateway == nullptr) return NotFound(c, "Public gateway", Param(p, "id"));
  const auto id = Param(p, "id");
  // Subnets record their gateway under public_gateway.id, so a gateway still attached to one is
  // refused and not left dangling.
  if (std::any_of(c.s.subnets.begin(), c.s.subnets.end(),
                  [&](const Subnet& s) { return Matches(s.rec, "public_gateway.id", id); })) {
    return c.api.Fail(400, "public_gateway_in_use", "Subnets still use the public gateway.", "id",
                      "parameter");
  }
  // Only the binding is removed. The floating IP record stays in the list, also when CreateGateway
  // reserved it, and without a target it can be given to another gateway.
  for (auto& fip : c.s.floating_ips) {
    if (Matches(fip, "target.id", id)) fip.erase("target");
  }
  EraseItem(c.s.public_gateways, static_cast<const Json*>(gateway));
  return Response::Empty(204);
}

// ---------------------------------------------------------------- security groups

// Reads the fields of a security group rule into `rule`.
void ReadGroupRule(State& s, const Json& spec, const std::string& prefix, bool creating, Json& rule,
                   BodyCheck& check) {
  // As in ReadAclRule, the last argument makes the direction required for a new rule and optional
  // in a PATCH.
  const auto direction = check.Text(spec, prefix + "direction", creating);
  const auto ip_version = check.Text(spec, prefix + "ip_version");
  const auto protocol = check.Text(spec, prefix + "protocol");
  const Json* remote = check.Object(spec, prefix + "remote");
  if (!check.ok()) return;
  if (direction && !OneOf(*direction, {"ingress", "egress"})) {
    return check.Fail(prefix + "direction", "The direction must be ingress or egress.");
  }
  if (ip_version && *ip_version != "ipv4") {
    return check.Fail(prefix + "ip_version", "Only ipv4 rules are supported.");
  }
  if (protocol && !OneOf(*protocol, {"all", "icmp", "tcp", "udp"})) {
    return check.Fail(prefix + "protocol", "The protocol must be one of all, icmp, tcp, udp.");
  }
  if (direction) rule["direction"] = *direction;
  // The defaults are for new rules only, so that an update does not reset fields the body leaves
  // out.
  if (ip_version || creating) rule["ip_version"] = ip_version.value_or("ipv4");
  if (protocol || creating) rule["protocol"] = protocol.value_or("all");
  // A new rule always gets all four keys, with null for those not given. On an update a missing
  // key keeps its stored value.
  for (const char* key : {"port_min", "port_max", "code", "type"}) {
    const auto value = check.Int(spec, prefix + key);
    if (!check.ok()) return;
    if (value)
      rule[key] = *value;
    else if (creating)
      rule[key] = nullptr;
  }
  // A remote in the body replaces the stored one as a whole and is not merged with it, so changing
  // from a group to a CIDR block leaves no trace of the group.
  if (remote != nullptr) {
    Json out = Json::object();
    // An id takes precedence: when it is present, address and cidr_block in the same remote are
    // ignored. The group has to be in the state already, and the stored remote is built from its
    // record and not from what the caller sent.
    if (const auto id = TextOf(*remote, "id"); !id.empty()) {
      const SecurityGroup* group = FindId(s.security_groups, id);
      if (group == nullptr) {
        return check.Fail(prefix + "remote.id", "The remote security group does not exist.",
                          "security_group_not_found");
      }
      out = Ref(group->rec);
    } else {
      for (const char* key : {"address", "cidr_block"}) {
        if (!TextOf(*remote, key).empty()) out[key] = TextOf(*remote, key);
      }
    }
    rule["remote"] = std::move(out);
  } else if (creating) {
    // A new rule without a remote applies to every IPv4 address.
    rule["remote"] = Json{{"cidr_block", "0.0.0.0/0"}};
  }
}

// Supplies identity only. Unlike NewAclRule it sets no name, creation time or IP version; the
// callers add the remaining fields through ReadGroupRule or a JSON update.
Json NewGroupRule(State& s, std::string_view group_id) {
  const auto id = s.ids.Uuid();
  return Json{{"id", id},
              {"href", s.Href("/security_groups/" + std::string(group_id) + "/rules/" + id)}};
}

// The group counterpart of AclOf: a pointer into the stored list, or null when the id is unknown.
SecurityGroup* GroupOf(Ctx c, const Params& p, const char* name) {
  return FindId(c.s.security_groups, Param(p, name));
}

Response ListGroups(Ctx c, const Request& r, const Params&) {
  const auto filters = Filters(r, {"resource_group.id", "vpc.id", "vpc.name", "vpc.crn"});
  // A group has to satisfy the query filters together, and those that remain are rendered with
  // their rules and interfaces.
  return PageById(c, r, "/security_groups", "security_groups",
                  MatchingAll(c.s.security_groups, filters),
                  [&](const SecurityGroup& group) { return RenderSecurityGroup(c.s, group); });
}

Response GetGroup(Ctx c, const Request&, const Params& p) {
  const SecurityGroup* group = GroupOf(c, p, "id");
  if (group == nullptr) return NotFound(c, "Security group", Param(p, "id"));
  return Response::FromJson(200, RenderSecurityGroup(c.s, *group));
}

Response CreateGroup(Ctx c, const Request& r, const Params&) {
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  auto name = check.Name(*body, "name");
  const Json* vpc_ident = check.Object(*body, "vpc", true);
  const Json* rules = check.Array(*body, "rules");
  const Json* group_ref = ChooseGroup(c.s, *body, check);
  if (!check.ok()) return check.Error(c.api);
  const Vpc* vpc = FindIdentity(c.s.vpcs, *vpc_ident);
  if (vpc == nullptr) return c.api.Fail(400, "vpc_not_found", "The VPC does not exist.", "vpc");
  // The id is drawn before the rules are read because each rule's href contains it. The group
  // itself is stored last, so a bad rule or a name conflict leaves nothing behind.
  const auto id = c.s.ids.Uuid();
  SecurityGroup group;
  if (rules != nullptr) {
    for (const auto& spec : *rules) {
      if (spec.is_null()) continue;
      Json rule = NewGroupRule(c.s, id);
      ReadGroupRule(c.s, spec, "rules.", true, rule, check);
      if (!check.ok()) return check.Error(c.api);
      group.rules.push_back(std::move(rule));
    }
  }
  if (!name) name = "sg-" + id.substr(0, 8);
  // Names are unique within a VPC and not across all groups, so two VPCs can each have a group
  // called "web". This is why NameTaken, which gets a whole list, is not used here.
  if (std::any_of(c.s.security_groups.begin(), c.s.security_groups.end(),
                  [&](const SecurityGroup& g) {
                    return Matches(g.rec, "vpc.id", TextOf(vpc->rec, "id")) &&
                           TextOf(g.rec, "name") == *name;
                  })) {
    return NameConflict(c, "Security group", *name);
  }
  group.rec = Json{{"id", id},
                   {"crn", c.s.Crn("security-group", id)},
                   {"href", c.s.Href("/security_groups/" + id)},
                   {"name", *name},
                   {"created_at", NowText()},
                   {"resource_group", GroupRef(c.s, *group_ref)},
                   {"vpc", Ref(vpc->rec)}};
  c.s.security_groups.push_back(std::move(group));
  return Response::FromJson(201, RenderSecurityGroup(c.s, c.s.security_groups.back()));
}

Response UpdateGroup(Ctx c, const Request& r, const Params& p) {
  SecurityGroup* group = GroupOf(c, p, "id");
  if (group == nullptr) return NotFound(c, "Security group", Param(p, "id"));
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  const auto name = check.Name(*body, "name");
  if (!check.ok()) return check.Error(c.api);
  // The name is the only field this PATCH can change; a body without one answers 200 with the
  // group as it was.
  if (name) group->rec["name"] = *name;
  return Response::FromJson(200, RenderSecurityGroup(c.s, *group));
}

Response DeleteGroup(Ctx c, const Request&, const Params& p) {
  SecurityGroup* group = GroupOf(c, p, "id");
  if (group == nullptr) return NotFound(c, "Security group", Param(p, "id"));
  const auto id = Param(p, "id");
  // Two things keep a group alive: interfaces still listed in nic_ids, and a VPC that names it as
  // its default.
  if (!group->nic_ids.empty() || std::any_of(c.s.vpcs.begin(), c.s.vpcs.end(), [&](const Vpc& v) {
        return Matches(v.rec, "default_security_group.id", id);
      })) {
    return c.api.Fail(400, "security_group_in_use",
                      "The security group is a VPC default or still has network interfaces.", "id",
                      "parameter");
  }
  EraseItem(c.s.security_groups, static_cast<const SecurityGroup*>(group));
  return Response::Empty(204);
}

Response ListGroupRules(Ctx c, const Request&, const Params& p) {
  const SecurityGroup* group = GroupOf(c, p, "security_group_id");
  if (group == nullptr) return NotFound(c, "Security group", Param(p, "security_group_id"));
  // Unlike the ACL rules, these are returned in one list with no paging, filter or before links.
  Json list = Json::array();
  for (const auto& rule : group->rules) list.push_back(rule);
  return Response::FromJson(200, Json{{"rules", list}});
}

Response GetGroupRule(Ctx c, const Request&, const Params& p) {
  SecurityGroup* group = GroupOf(c, p, "security_group_id");
  if (group == nullptr) return NotFound(c, "Security group", Param(p, "security_group_id"));
  const Json* rule = FindId(group->rules, Param(p, "id"));
  if (rule == nullptr) return NotFound(c, "Security group rule", Param(p, "id"));
  return Response::FromJson(200, *rule);
}

Response CreateGroupRule(Ctx c, const Request& r, const Params& p) {
  SecurityGroup* group = GroupOf(c, p, "security_group_id");
  if (group == nullptr) return NotFound(c, "Security group", Param(p, "security_group_id"));
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  Json rule = NewGroupRule(c.s, Param(p, "security_group_id"));
  ReadGroupRule(c.s, *body, "", true, rule, check);
  if (!check.ok()) return check.Error(c.api);
  // Group rules have no chosen position, so a new one goes to the end. A copy is stored and the
  // local is used for the answer.
  group->rules.push_back(rule);
  return Response::FromJson(201, rule);
}

Response UpdateGroupRule(Ctx c, const Request& r, const Params& p) {
  SecurityGroup* group = GroupOf(c, p, "security_group_id");
  if (group == nullptr) return NotFound(c, "Security group", Param(p, "security_group_id"));
  Json* rule = FindId(group->rules, Param(p, "id"));
  if (rule == nullptr) return NotFound(c, "Security group rule", Param(p, "id"));
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  // Edited as a copy so that a failure partway through, such as an unknown remote group, does not
  // leave the stored rule half changed. The id and href come through untouched.
  Json changed = *rule;
  ReadGroupRule(c.s, *body, "", false, changed, check);
  if (!check.ok()) return check.Error(c.api);
  *rule = std::move(changed);
  return Response::FromJson(200, *rule);
}

Response DeleteGroupRule(Ctx c, const Request&, const Params& p) {
  SecurityGroup* group = GroupOf(c, p, "security_group_id");
  if (group == nullptr) return NotFound(c, "Security group", Param(p, "security_group_id"));
  const Json* rule = FindId(group->rules, Param(p, "id"));
  if (rule == nullptr) return NotFound(c, "Security group rule", Param(p, "id"));
  EraseItem(group->rules, rule);
  return Response::Empty(204);
}

// The server network interface form: the three lists are always present.
Json ServerNic(const State& s, const Json& nic) {
  Json out = RenderNic(s, nic);
  // Adds an empty array where RenderNic left the key out, so clients can loop over either list
  // without testing for it first.
  for (const char* key : {"secondary_addresses", "security_groups"}) {
    if (!out.contains(key)) out[key] = Json::array();
  }
  return out;
}

Response ListGroupNics(Ctx c, const Request&, const Params& p) {
  const SecurityGroup* group = GroupOf(c, p, "security_group_id");
  if (group == nullptr) return NotFound(c, "Security group", Param(p, "security_group_id"));
  Json list = Json::array();
  for (const auto& id : group->nic_ids) {
    // Ids that no longer lead to an interface are passed over, so the answer can be shorter than
    // nic_ids.
    if (const auto spot = FindNic(c.s, id); spot.nic != nullptr)
      list.push_back(ServerNic(c.s, *spot.nic));
  }
  return Response::FromJson(200, Json{{"network_interfaces", list}});
}

Response GetGroupNic(Ctx c, const Request&, const Params& p) {
  const SecurityGroup* group = GroupOf(c, p, "security_group_id");
  if (group == nullptr) return NotFound(c, "Security group", Param(p, "security_group_id"));
  const auto& id = Param(p, "id");
  const auto spot = FindNic(c.s, id);
  // The interface must exist and also belong to this group; an interface that exists only in other
  // groups gives the same not-found answer.
  if (spot.nic == nullptr ||
      std::find(group->nic_ids.begin(), group->nic_ids.end(), id) == group->nic_ids.end()) {
    return NotFound(c, "Network interface of security group", id);
  }
  return Response::FromJson(200, ServerNic(c.s, *spot.nic));
}

// Membership is kept twice, as an id in the group's nic_ids and as a group reference in the
// interface's security_groups. This handler and RemoveGroupNic have to change both together.
Response AddGroupNic(Ctx c, const Request&, const Params& p) {
  SecurityGroup* group = GroupOf(c, p, "security_group_id");
  if (group == nullptr) return NotFound(c, "Security group", Param(p, "security_group_id"));
  const auto& id = Param(p, "id");
  const auto spot = FindNic(c.s, id);
  if (spot.nic == nullptr) return NotFound(c, "Network interface", id);
  // The VPC is read from the instance that owns the interface, which is why FindNic's result
  // carries the instance as well.
  if (!Matches(spot.instance->rec, "vpc.id",
               Member(group->rec, "vpc") ? TextOf(group->rec["vpc"], "id") : "")) {
    return c.api.Fail(400, "security_group_vpc_mismatch",
                      "The network interface is in another VPC than the security group.", "id",
                      "parameter");
  }
  // Repeating the PUT changes nothing: an id already listed adds no second entry on either side,
  // and the answer is still 201 with the interface.
  if (std::find(group->nic_ids.begin(), group->nic_ids.end(), id) == group->nic_ids.end()) {
    group->nic_ids.push_back(id);
    auto& refs = (*spot.nic)["security_groups"];
    // Indexing a JSON object with a missing key creates a null member, so it is turned into an
    // array before the push.
    if (!refs.is_array()) refs = Json::array();
    refs.push_back(Ref(group->rec));
  }
  return Response::FromJson(201, ServerNic(c.s, *spot.nic));
}

Response RemoveGroupNic(Ctx c, const Request&, const Params& p) {
  SecurityGroup* group = GroupOf(c, p, "security_group_id");
  if (group == nullptr) return NotFound(c, "Security group", Param(p, "security_group_id"));
  const auto& id = Param(p, "id");
  const auto at = std::find(group->nic_ids.begin(), group->nic_ids.end(), id);
  if (at == group->nic_ids.end()) return NotFound(c, "Network interface of security group", id);
  group->nic_ids.erase(at);
  // The group's side is already cleared, so an interface that has since disappeared is no error
  // and the answer is still 204.
  if (const auto spot = FindNic(c.s, id); spot.nic != nullptr) {
    if (auto it = spot.nic->find("security_groups"); it != spot.nic->end() && it->is_array()) {
      // Rebuilds the list without this group and leaves the interface's other groups in their
      // order. Comparing ids also drops any repeated reference to the group.
      Json kept = Json::array();
      for (const auto& ref : *it) {
        if (TextOf(ref, "id") != TextOf(group->rec, "id")) kept.push_back(ref);
      }
      *it = std::move(kept);
    }
  }
  return Response::Empty(204);
}

}  // namespace

// Joins the stored record with two lists made afresh on every call: the rules with their before
// links, and the subnets that name this ACL. The subnet list is therefore not stored on the ACL
// and cannot fall out of step with the subnets.
Json RenderAcl(const State& state, const NetworkAcl& acl) {
  Json out = acl.rec;
  Json rules = Json::array();
  for (std::size_t i = 0; i < acl.rules.size(); ++i) rules.push_back(RenderAclRule(acl, i));
  out["rules"] = std::move(rules);
  Json subnets = Json::array();
  for (const auto& subnet : state.subnets) {
    if (Matches(subnet.rec, "network_acl.id", TextOf(acl.rec, "id")))
      subnets.push_back(Ref(subnet.rec));
  }
  out["subnets"] = std::move(subnets);
  return out;
}

// Finds the member interfaces by walking all instances and not by following nic_ids. They appear
// in instance order, and an id with no matching interface simply yields no entry.
Json RenderSecurityGroup(const State& state, const SecurityGroup& group) {
  Json out = group.rec;
  Json nics = Json::array();
  for (const auto& inst : state.instances) {
    for (const auto& nic : inst.nics) {
      if (std::find(group.nic_ids.begin(), group.nic_ids.end(), TextOf(nic, "id")) ==
          group.nic_ids.end()) {
        continue;
      }
      Json ref = Ref(nic);
      ref["primary_ipv4_address"] = TextOf(nic, "primary_ipv4_address");
      nics.push_back(std::move(ref));
    }
  }
  out["network_interfaces"] = std::move(nics);
  Json rules = Json::array();
  for (const auto& rule : group.rules) rules.push_back(rule);
  out["rules"] = std::move(rules);
  return out;
}

// Stores an ACL for a VPC and returns a reference to it. The group argument goes into the record
// as it is, so it must already be in reference form, unlike the value CreateAcl passes through
// GroupRef. DeleteAcl protects the ACL only while a VPC record holds its id under
// default_network_acl.id.
Json AddDefaultAcl(State& state, const Json& vpc, const Json& group) {
  const auto id = state.ids.Uuid();
  NetworkAcl acl;
  acl.rec = Json{{"id", id},
                 {"crn", state.Crn("network-acl", id)},
                 {"href", state.Href("/network_acls/" + id)},
                 {"name", TextOf(vpc, "name") + "-default-acl"},
                 {"created_at", NowText()},
                 {"resource_group", group},
                 {"vpc", Ref(vpc)}};
  // Gives two rules, allow-inbound and then allow-outbound, which let all IPv4 traffic through in
  // both directions. The name set here replaces the generated one.
  for (const char* direction : {"ingress", "egress"}) {
    Json rule = NewAclRule(state, id);
    rule["name"] =
        std::string("allow-") + (std::string_view(direction) == "ingress" ? "inbound" : "outbound");
    rule["action"] = "allow";
    rule["direction"] = direction;
    rule["source"] = "0.0.0.0/0";
    rule["destination"] = "0.0.0.0/0";
    rule["protocol"] = "all";
    acl.rules.push_back(std::move(rule));
  }
  // Must be taken before the move below, which empties the local record.
  auto ref = Ref(acl.rec);
  state.network_acls.push_back(std::move(acl));
  return ref;
}

// Stores a group with three rules for a VPC and returns a reference to it. As in AddDefaultAcl,
// the group argument is the resource group in reference form, not a security group.
Json AddDefaultSecurityGroup(State& state, const Json& vpc, const Json& group) {
  const auto id = state.ids.Uuid();
  SecurityGroup sg;
  sg.rec = Json{{"id", id},
                {"crn", state.Crn("security-group", id)},
                {"href", state.Href("/security_groups/" + id)},
                {"name", TextOf(vpc, "name") + "-default-sg"},
                {"created_at", NowText()},
                {"resource_group", group},
                {"vpc", Ref(vpc)}};
  // The group's own reference without its crn, used as the remote of the first rule.
  Json own = Ref(sg.rec);
  own.erase("crn");
  Json inbound = NewGroupRule(state, id);
  // The update merges these fields into the object that already holds id and href. With the group
  // itself as remote, the rule admits traffic from its own members. Ports, code and type are
  // written as null, the form ReadGroupRule gives a new rule that leaves them out.
  inbound.update(Json{{"direction", "ingress"},
                      {"ip_version", "ipv4"},
                      {"protocol", "all"},
                      {"port_min", nullptr},
                      {"port_max", nullptr},
                      {"code", nullptr},
                      {"type", nullptr},
                      {"remote", own}});
  // Admits TCP port 22, the standard SSH port, from every IPv4 address; minimum and maximum are
  // equal, so the range is a single port.
  Json ssh = NewGroupRule(state, id);
  ssh.update(Json{{"direction", "ingress"},
                  {"ip_version", "ipv4"},
                  {"protocol", "tcp"},
                  {"port_min", 22},
                  {"port_max", 22},
                  {"code", nullptr},
                  {"type", nullptr},
                  {"remote", Json{{"cidr_block", "0.0.0.0/0"}}}});
  // Outbound traffic is allowed to every address on all protocols.
  Json outbound = NewGroupRule(state, id);
  outbound.update(Json{{"direction", "egress"},
                       {"ip_version", "ipv4"},
                       {"protocol", "all"},
                       {"port_min", nullptr},
                       {"port_max", nullptr},
                       {"code", nullptr},
                       {"type", nullptr},
                       {"remote", Json{{"cidr_block", "0.0.0.0/0"}}}});
  sg.rules = {inbound, ssh, outbound};
  auto ref = Ref(sg.rec);
  state.security_groups.push_back(std::move(sg));
  return ref;
}

// Binds each handler to a method and path, with one context that refers to this API object and its
// state. The names in braces must equal the strings the handlers pass to Param: on nested paths
// the parent is network_acl_id or security_group_id, and id means the rule or interface.
void VpcApi::AddRuleRoutes() {
  const Routes add(router_, Ctx{*this, s_});
  add("GET", "public_gateways", ListGateways);
  add("POST", "public_gateways", CreateGateway);
  add("GET", "public_gateways/{id}", GetGateway);
  add("PATCH", "public_gateways/{id}", UpdateGateway);
  add("DELETE", "public_gateways/{id}", DeleteGateway);
  add("GET", "network_acls", ListAcls);
  add("POST", "network_acls", CreateAcl);
  add("GET", "network_acls/{id}", GetAcl);
  add("PATCH", "network_acls/{id}", UpdateAcl);
  add("DELETE", "network_acls/{id}", DeleteAcl);
  add("GET", "network_acls/{network_acl_id}/rules", ListAclRules);
  add("POST", "network_acls/{network_acl_id}/rules", CreateAclRule);
  add("GET", "network_acls/{network_acl_id}/rules/{id}", GetAclRule);
  add("PATCH", "network_acls/{network_acl_id}/rules/{id}", UpdateAclRule);
  add("DELETE", "network_acls/{network_acl_id}/rules/{id}", DeleteAclRule);
  add("GET", "security_groups", ListGroups);
  add("POST", "security_groups", CreateGroup);
  add("GET", "security_groups/{id}", GetGroup);
  add("PATCH", "security_groups/{id}", UpdateGroup);
  add("DELETE", "security_groups/{id}", DeleteGroup);
  add("GET", "security_groups/{security_group_id}/rules", ListGroupRules);
  add("POST", "security_groups/{security_group_id}/rules", CreateGroupRule);
  add("GET", "security_groups/{security_group_id}/rules/{id}", GetGroupRule);
  add("PATCH", "security_groups/{security_group_id}/rules/{id}", UpdateGroupRule);
  add("DELETE", "security_groups/{security_group_id}/rules/{id}", DeleteGroupRule);
  add("GET", "security_groups/{security_group_id}/network_interfaces", ListGroupNics);
  add("GET", "security_groups/{security_group_id}/network_interfaces/{id}", GetGroupNic);
  // Adding an interface is a PUT on its own path. The handler reads no body, since both ids come
  // from the path.
  add("PUT", "security_groups/{security_group_id}/network_interfaces/{id}", AddGroupNic);
  add("DELETE", "security_groups/{security_group_id}/network_interfaces/{id}", RemoveGroupNic);
}

}  // namespace vt::sim
