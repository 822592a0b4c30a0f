// Compute part of the simulated VPC API.

#include <algorithm>

#include "vpc_api.h"
#include "vpc_support.h"

namespace vt::sim {
namespace {

// Reads a number nested one level down in a profile record: a profile with {"memory": {"value":
// 16}} gives 16 for the key "memory". A missing part, a missing "value" or a value that is not an
// integer gives the fallback, so callers get a usable number for a profile with gaps.
std::int64_t ProfileValue(const Json& profile, const char* key, std::int64_t fallback) {
  const Json* part = Member(profile, key);
  if (part == nullptr) return fallback;
  const Json* value = Member(*part, "value");
  return value != nullptr && value->is_number_integer() ? value->get<std::int64_t>() : fallback;
}

// The short form of a profile as kept in an instance record. The crn is left out when the profile
// has none, so that the reference does not carry an empty string; href and name are written in
// either case.
Json ProfileRef(const Json& profile) {
  Json ref = Json::object();
  if (!TextOf(profile, "crn").empty()) ref["crn"] = TextOf(profile, "crn");
  ref["href"] = TextOf(profile, "href");
  ref["name"] = TextOf(profile, "name");
  return ref;
}

// A key reference with the fingerprint added, because CreateInstance also lets a client name a key
// by its fingerprint.
Json KeyRef(const Json& key) {
  Json ref = Ref(key);
  ref["fingerprint"] = TextOf(key, "fingerprint");
  return ref;
}

// Resolves the {instance_id} path parameter of the sub-resource routes; the handlers of
// instances/{id} read "id" instead. The pointer leads into the state, so it must not be used after
// an instance has been added or removed. Null means that the id is unknown, and callers answer
// that with a 404.
Instance* InstanceOf(Ctx c, const Params& p) {
  return FindId(c.s.instances, Param(p, "instance_id"));
}

// ---------------------------------------------------------------- network interfaces

struct NicPlan {
  // A checked interface template, the step between PlanNic and BuildNic. Planning takes no address
  // and changes no record, so CreateInstance can plan its whole list of interfaces and refuse the
  // request before the first one is built. An empty name is filled in by the caller, which knows
  // how many interfaces there already are.
  std::string name;
  // Points into the state and is set in every plan that PlanNic returns; BuildNic dereferences it
  // without a test.
  Subnet* subnet = nullptr;
  // Stands when the template gives no speed or a speed of 0.
  std::int64_t port_speed = 1000;
  // Empty means that BuildNic has to allocate one from the subnet.
  std::string address;
  // Starts as an empty array instead of a null value, so the record shows [] when the template
  // lists nothing. The same goes for the groups.
  Json secondary = Json::array();
  Json groups = Json::array();
};

// Reads one network-interface template of a request body.
std::optional<NicPlan> PlanNic(Ctx c, const Json& spec, std::string_view path, const Json& vpc,
                               const Json& zone, BodyCheck& check) {
  // On failure the reason is left in `check` and the result is nullopt, so a caller only has to
  // return check.Error. The first test of ok() looks at everything collected in `check`, which
  // means a caller must have dealt with its own failures before it comes here.
  NicPlan plan;
  // An empty path: the request body itself is the template.
  const std::string prefix = path.empty() ? std::string() : std::string(path) + ".";
  // The prefix makes an error name the field as the client wrote it:
  // "primary_network_interface.subnet" for the primary interface of a new instance, plain "subnet"
  // when the request body is the template.
  const auto name = check.Name(spec, prefix + "name");
  const Json* subnet_ident = check.Object(spec, prefix + "subnet", true);
  const auto speed = check.Int(spec, prefix + "port_speed");
  const auto address = check.Text(spec, prefix + "primary_ipv4_address");
  const Json* secondary = check.Array(spec, prefix + "secondary_addresses");
  const Json* groups = check.Array(spec, prefix + "security_groups");
  // Must come before the subnet is used: the field is required, so only after this test is
  // `subnet_ident` known to be non-null.
  if (!check.ok()) return std::nullopt;
  plan.name = name.value_or("");
  plan.subnet = FindIdentity(c.s.subnets, *subnet_ident);
  if (plan.subnet == nullptr) {
    check.Fail(prefix + "subnet", "The subnet does not exist.", "subnet_not_found");
    return std::nullopt;
  }
  // An instance lies in one VPC and one zone, and its interfaces may only use subnets of both. A
  // subnet record that lacks its VPC or zone counts as a mismatch, not as a match.
  const Json* subnet_vpc = Member(plan.subnet->rec, "vpc");
  if (subnet_vpc == nullptr || TextOf(*subnet_vpc, "id") != TextOf(vpc, "id")) {
    check.Fail(prefix + "subnet", "The subnet is not in the VPC of the instance.",
               "subnet_not_in_vpc");
    return std::nullopt;
  }
  const Json* subnet_zone = Member(plan.subnet->rec, "zone");
  if (subnet_zone == nullptr || TextOf(*subnet_zone, "name") != TextOf(zone, "name")) {
    check.Fail(prefix + "subnet", "The subnet is not in the zone of the instance.",
               "subnet_not_in_zone");
    return std::nullopt;
  }
  // A negative speed is refused, while 0 is accepted and means "use the default". A request with
  // port_speed 0 therefore gives an interface of 1000.
  if (speed) {
    if (*speed < 0) {
      check.Fail(prefix + "port_speed", "The port speed must not be negative.");
      return std::nullopt;
    }
    if (*speed > 0) plan.port_speed = *speed;
  }
  plan.address = address.value_or("");
  if (secondary != nullptr) {
    // The items are checked only for being strings and are then copied in the order given.
    for (const auto& item : *secondary) {
      if (!item.is_string()) {
        check.Fail(prefix + "secondary_addresses", "Secondary addresses must be strings.",
                   "validation_invalid_type");
        return std::nullopt;
      }
      plan.secondary.push_back(item);
    }
  }
  if (groups != nullptr) {
    for (const auto& item : *groups) {
      // Each group is looked up in the state and stored as a reference built from the record
      // found, so the interface does not keep whatever partial identity the client sent. One
      // unknown group refuses the whole template.
      SecurityGroup* group = item.is_object() ? FindIdentity(c.s.security_groups, item) : nullptr;
      if (group == nullptr) {
        check.Fail(prefix + "security_groups", "A security group does not exist.",
                   "security_group_not_found");
        return std::nullopt;
      }
      plan.groups.push_back(Ref(group->rec));
    }
  }
  return plan;
}

// Makes the interface record of a plan; nullopt when the subnet is full.
std::optional<Json> BuildNic(Ctx c, const std::string& instance_id, NicPlan& plan,
                             std::string_view type) {
  // An address named in the template is used as it stands. Only an empty one calls
  // AllocateAddress, which is the one way this function can fail; it happens before the id is
  // drawn and the record begun.
  std::string address = plan.address;
  if (address.empty()) {
    auto allocated = AllocateAddress(*plan.subnet);
    if (!allocated) return std::nullopt;
    address = *allocated;
  }
  const auto id = c.s.ids.Uuid();
  Json nic = Json::object();
  nic["id"] = id;
  // The href holds the instance id, so the caller must have chosen that id before the instance
  // itself is in the state, as CreateInstance does.
  nic["href"] = c.s.Href("/instances/" + instance_id + "/network_interfaces/" + id);
  nic["name"] = plan.name;
  nic["resource_type"] = "network_interface";
  nic["created_at"] = NowText();
  nic["port_speed"] = plan.port_speed;
  nic["primary_ipv4_address"] = address;
  nic["secondary_addresses"] = plan.secondary;
  nic["security_groups"] = plan.groups;
  nic["status"] = "available";
  nic["subnet"] = Ref(plan.subnet->rec);
  // "primary" or "secondary". DeleteNic refuses to remove a primary interface and RenderInstance
  // looks for it, so the text matters beyond display.
  nic["type"] = std::string(type);
  return nic;
}

// Records the interface id in each security group that the interface refers to. This is the
// reverse side of the nic's own "security_groups" list, and ReleaseNic removes it again. The list
// must be final when this runs, because later changes to it would not reach the groups; references
// to unknown groups are passed over.
void JoinGroups(State& s, const Json& nic) {
  const Json* groups = Member(nic, "security_groups");
  if (groups == nullptr) return;
  for (const auto& ref : *groups) {
    if (SecurityGroup* group = FindId(s.security_groups, TextOf(ref, "id"))) {
      group->nic_ids.push_back(TextOf(nic, "id"));
    }
  }
}

// ---------------------------------------------------------------- instances

Response ListInstances(Ctx c, const Request& r, const Params&) {
  // Names the query keys that may filter the list. The filters combine with "and": an instance is
  // kept only if it matches each one that was sent. Without filters the rendering inside the loop
  // is skipped.
  const auto filters =
      Filters(r, {"resource_group.id", "vpc.id", "vpc.name", "vpc.crn", "zone.name",
                  "network_interfaces.subnet.id", "network_interfaces.subnet.name",
                  "network_interfaces.subnet.crn"});
  std::vector<const Instance*> picked;
  for (const auto& inst : c.s.instances) {
    bool keep = true;
    if (!filters.empty()) {
      const auto rendered = RenderInstance(c.s, inst);
      for (const auto& [key, value] : filters) {
        // The rendered instance lists its interfaces as short references without their subnets, so
        // a key such as "network_interfaces.subnet.id" would find nothing there. The full stored
        // records are put under the same name for the match instead.
        if (key.starts_with("network_interfaces.")) {
          Json nics = Json::array();
          for (const auto& nic : inst.nics) nics.push_back(nic);
          keep = keep && Matches(Json{{"network_interfaces", nics}}, key, value);
        } else {
          keep = keep && Matches(rendered, key, value);
        }
      }
    }
    if (keep) picked.push_back(&inst);
  }
  // Instances are rendered for the answer here; `picked` holds pointers into the state, which stay
  // good because nothing is added or removed during a read.
  return PageById(c, r, "/instances", "instances", picked,
                  [&](const Instance& inst) { return RenderInstance(c.s, inst); });
}

Response GetInstance(Ctx c, const Request&, const Params& p) {
  const Instance* inst = FindId(c.s.instances, Param(p, "id"));
  if (inst == nullptr) return NotFound(c, "Instance", Param(p, "id"));
  return Response::FromJson(200, RenderInstance(c.s, *inst));
}

Response CreateInstance(Ctx c, const Request& r, const Params&) {
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  // One BodyCheck gathers the problems of all top-level fields before the first test of ok().
  // Lookups in the state come after that test, since they dereference the required fields.
  BodyCheck check;
  const auto name = check.Name(*body, "name", true);
  const Json* profile_ident = check.Object(*body, "profile", true);
  const Json* zone_ident = check.Object(*body, "zone", true);
  const Json* vpc_ident = check.Object(*body, "vpc", true);
  const Json* primary_spec = check.Object(*body, "primary_network_interface", true);
  const Json* image_ident = check.Object(*body, "image");
  const Json* key_idents = check.Array(*body, "keys");
  const auto bandwidth = check.Int(*body, "bandwidth");
  // Checked but not kept: no record of the instance holds the user data.
  check.Text(*body, "user_data");
  const Json* extra_specs = check.Array(*body, "network_interfaces");
  const Json* boot_spec = check.Object(*body, "boot_volume_attachment");
  const Json* data_specs = check.Array(*body, "volume_attachments");
  const Json* group = ChooseGroup(c.s, *body, check);
  if (!check.ok()) return check.Error(c.api);

  // Instance names are unique across the whole state, not per VPC or zone.
  if (NameTaken(c.s.instances, *name)) return NameConflict(c, "Instance", *name);
  const Json* profile = FindIdentity(c.s.profiles, *profile_ident);
  if (profile == nullptr) {
    return c.api.Fail(400, "profile_not_found", "The instance profile does not exist.", "profile");
  }
  const Json* zone = FindIdentity(c.s.zones, *zone_ident);
  if (zone == nullptr) return c.api.Fail(400, "zone_not_found", "The zone does not exist.", "zone");
  const Vpc* vpc = FindIdentity(c.s.vpcs, *vpc_ident);
  if (vpc == nullptr) return c.api.Fail(400, "vpc_not_found", "The VPC does not exist.", "vpc");
  // Stays null when the request names no image, and the record then has no "image" field. An image
  // that is named but unknown is an error.
  const Json* image = nullptr;
  if (image_ident != nullptr) {
    image = FindIdentity(c.s.images, *image_ident);
    if (image == nullptr) {
      return c.api.Fail(400, "image_not_found", "The image does not exist.", "image");
    }
  }
  // A bandwidth of 0 counts as not given and later falls back to the profile's value; 99 and
  // 1000001 are refused. UpdateInstance has no such exception and refuses 0.
  if (bandwidth && *bandwidth != 0 && (*bandwidth < 100 || *bandwidth > 1000000)) {
    return c.api.Fail(400, "validation_invalid_value",
                      "The bandwidth must be from 100 to 1000000 Mbps.", "bandwidth");
  }
  std::vector<const Json*> keys;
  if (key_idents != nullptr) {
    for (const auto& ident : *key_idents) {
      const Json* key = ident.is_object() ? FindIdentity(c.s.keys, ident) : nullptr;
      // FindIdentity is tried first, and the fingerprint is a second way to name a key. An item
      // that is not an object fails with the same key_not_found answer as an unknown key.
      if (key == nullptr && ident.is_object() && !TextOf(ident, "fingerprint").empty()) {
        key = FindKey(c.s.keys, "fingerprint", TextOf(ident, "fingerprint"));
      }
      if (key == nullptr) return c.api.Fail(400, "key_not_found", "A key does not exist.", "keys");
      keys.push_back(key);
    }
  }

  // Holds the primary interface first and the others in request order. The naming below and the
  // order of the stored interfaces rest on this.
  std::vector<std::pair<NicPlan, std::string>> plans;
  auto primary = PlanNic(c, *primary_spec, "primary_network_interface", vpc->rec, *zone, check);
  if (!primary) return check.Error(c.api);
  // The default name is set before the comparison of names below, so a secondary interface that
  // the client calls "eth0" clashes with an unnamed primary.
  if (primary->name.empty()) primary->name = "eth0";
  plans.emplace_back(std::move(*primary), "primary");
  if (extra_specs != nullptr) {
    for (const auto& spec : *extra_specs) {
      if (!spec.is_object()) {
        return c.api.Fail(400, "validation_invalid_type", "Network interfaces must be objects.",
                          "network_interfaces");
      }
      auto plan = PlanNic(c, spec, "network_interfaces", vpc->rec, *zone, check);
      if (!plan) return check.Error(c.api);
      // plans.size() already counts the primary interface, so the first unnamed extra becomes
      // "eth1" and the next one "eth2".
      if (plan->name.empty()) plan->name = "eth" + std::to_string(plans.size());
      plans.emplace_back(std::move(*plan), "secondary");
    }
  }
  // The limit includes the primary interface, so a request can carry at most four extra ones.
  // CreateNic keeps the same limit for interfaces added later.
  if (plans.size() > 5) {
    return c.api.Fail(400, "network_interface_limit",
                      "An instance has at most five network interfaces.", "network_interfaces");
  }
  // Compares each pair once, generated names included. If the first extra is called "eth2" and the
  // second has no name, the second also becomes "eth2" and the request is refused. With five plans
  // at most, that is ten comparisons.
  for (std::size_t i = 0; i < plans.size(); ++i) {
    for (std::size_t j = i + 1; j < plans.size(); ++j) {
      if (plans[i].first.name == plans[j].first.name) {
        return c.api.Fail(400, "validation_unique_failed",
                          "Network interface names must differ within an instance.",
                          "network_interfaces");
      }
    }
  }
  // Defaults derived from the instance name: "web" gives the attachment "web-boot" and the volume
  // "web-boot-volume". Names in the boot template replace them one by one.
  std::string boot_name = *name + "-boot";
  std::string boot_volume_name = *name + "-boot-volume";
  if (boot_spec != nullptr) {
    if (const auto given = check.Name(*boot_spec, "boot_volume_attachment.name"))
      boot_name = *given;
    if (const Json* volume = check.Object(*boot_spec, "boot_volume_attachment.volume")) {
      if (const auto given = check.Name(*volume, "boot_volume_attachment.volume.name")) {
        boot_volume_name = *given;
      }
      // Only the range is tested, with 10 and 64000 themselves allowed; the capacity is not
      // written to the attachment.
      if (const auto capacity = check.Int(*volume, "boot_volume_attachment.volume.capacity");
          capacity && (*capacity < 10 || *capacity > 64000)) {
        check.Fail("boot_volume_attachment.volume.capacity",
                   "The capacity must be from 10 to 64000 GB.");
      }
    }
    // The checks inside the boot template share the BodyCheck from above, so this second test is
    // needed to catch what they found before the data volumes are read.
    if (!check.ok()) return check.Error(c.api);
  }
  std::vector<std::pair<std::string, Json>> data_volumes;
  if (data_specs != nullptr) {
    for (const auto& spec : *data_specs) {
      const auto attachment_name = check.Name(spec, "volume_attachments.name");
      const Json* volume = check.Object(spec, "volume_attachments.volume", true);
      if (!check.ok()) return check.Error(c.api);
      Json ref = Json::object();
      // An id given by the client is kept, otherwise the volume gets a new one. The crn, the href
      // and the default name all derive from this id; the default name is "volume-" and its first
      // eight characters.
      const auto vid = TextOf(*volume, "id").empty() ? c.s.ids.Uuid() : TextOf(*volume, "id");
      ref["crn"] = c.s.Crn("volume", vid);
      ref["href"] = c.s.Href("/volumes/" + vid);
      ref["id"] = vid;
      ref["name"] =
          TextOf(*volume, "name").empty() ? "volume-" + vid.substr(0, 8) : TextOf(*volume, "name");
      // Default names count from 1: the first data volume without an attachment name gets
      // "volume-attachment-1". The size is read before the new entry is in the list, hence the +
      // 1.
      data_volumes.emplace_back(
          attachment_name.value_or("volume-attachment-" + std::to_string(data_volumes.size() + 1)),
          std::move(ref));
    }
  }

  // The instance is put together in a local object and enters the state only at the push_back near
  // the end, so a return before that leaves no half-built instance in the list.
  Instance inst;
  const auto id = c.s.ids.Uuid();
  const auto cores = ProfileValue(*profile, "vcpu_count", 2);
  Json& rec = inst.rec;
  rec["id"] = id;
  rec["crn"] = c.s.Crn("instance", id);
  rec["href"] = c.s.Href("/instances/" + id);
  rec["name"] = *name;
  rec["resource_type"] = "instance";
  // The stored status is "running" from the start. The answer to this request replaces it with
  // "pending" in its own copy, so a client sees "pending" once and "running" on its next read.
  rec["status"] = "running";
  rec["created_at"] = NowText();
  // A request value other than 0 wins, then the bandwidth of the profile, then 4000.
  rec["bandwidth"] =
      bandwidth && *bandwidth != 0 ? *bandwidth : ProfileValue(*profile, "bandwidth", 4000);
  // The profile's figure is multiplied by 1024, so a memory value of 16 is stored as 16384 and the
  // fallback of 8 as 8192. UpdateInstance does the same sum when the profile changes.
  rec["memory"] = ProfileValue(*profile, "memory", 8) * 1024;
  rec["cpu"] = Json{{"architecture", "amd64"}, {"cores", cores}, {"frequency", 2000}};
  if (image != nullptr) rec["image"] = Ref(*image);
  rec["profile"] = ProfileRef(*profile);
  rec["resource_group"] = GroupRef(c.s, *group);
  rec["vpc"] = Ref(vpc->rec);
  rec["zone"] = ZoneRef(*zone);

  // Building follows the order of the plans, so the primary interface is the first in inst.nics.
  for (auto& [plan, type] : plans) {
    auto nic = BuildNic(c, id, plan, type);
    if (!nic) {
      return c.api.Fail(400, "subnet_exhausted", "The subnet has no free address.",
                        "primary_network_interface.subnet");
    }
    // An interface without groups takes the default security group of the VPC, if that has one.
    // This must happen before JoinGroups, which reads the list to register the interface with its
    // groups. BuildNic always writes the field, so the dereference holds.
    if (Member(*nic, "security_groups")->empty()) {
      if (const Json* sg = Member(vpc->rec, "default_security_group")) {
        (*nic)["security_groups"] = Json::array({*sg});
      }
    }
    JoinGroups(c.s, *nic);
    inst.nics.push_back(std::move(*nic));
  }
  // Writes to the local `inst` by reference, so it may only be called before that object is moved
  // into the state. The volume is taken by value and moved into the record.
  auto attach = [&](const std::string& attachment_name, Json volume, const char* type) {
    const auto aid = c.s.ids.Uuid();
    Json att = Json::object();
    att["id"] = aid;
    att["href"] = c.s.Href("/instances/" + id + "/volume_attachments/" + aid);
    att["name"] = attachment_name;
    att["created_at"] = NowText();
    att["status"] = "attached";
    att["type"] = type;
    att["volume"] = std::move(volume);
    inst.attachments.push_back(std::move(att));
  };
  // The boot volume always gets a new id and is attached ahead of the data volumes, which makes it
  // the first entry in the list.
  const auto boot_vid = c.s.ids.Uuid();
  attach(boot_name,
         Json{{"crn", c.s.Crn("volume", boot_vid)},
              {"href", c.s.Href("/volumes/" + boot_vid)},
              {"id", boot_vid},
              {"name", boot_volume_name}},
         "boot");
  for (auto& [attachment_name, volume] : data_volumes)
    attach(attachment_name, std::move(volume), "data");

  Json init_keys = Json::array();
  // Keeps the order of the request, so the first key listed is also the one named as encryption
  // key below.
  for (const Json* key : keys) init_keys.push_back(KeyRef(*key));
  inst.initialization = Json{{"keys", init_keys}};
  // Only an instance with keys gets a password entry; the test also guards keys.front(), which
  // must not be called on an empty vector.
  if (!keys.empty()) {
    inst.initialization["password"] = Json{{"encrypted_password", Base64Encode(c.s.ids.Hex(48))},
                                           {"encryption_key", KeyRef(*keys.front())}};
  }

  c.s.instances.push_back(std::move(inst));
  // Rendered from the stored element, because `inst` has been moved from and `rec`, which refers
  // into it, is of no use any more.
  auto rendered = RenderInstance(c.s, c.s.instances.back());
  // The answer shows the instance as the API has just accepted it.
  rendered["status"] = "pending";
  return Response::FromJson(201, rendered);
}

Response UpdateInstance(Ctx c, const Request& r, const Params& p) {
  Instance* inst = FindId(c.s.instances, Param(p, "id"));
  if (inst == nullptr) return NotFound(c, "Instance", Param(p, "id"));
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  const auto name = check.Name(*body, "name");
  const auto bandwidth = check.Int(*body, "bandwidth");
  const Json* profile_ident = check.Object(*body, "profile");
  if (!check.ok()) return check.Error(c.api);
  // Passing `inst` leaves the instance itself out of the comparison, so sending its present name
  // again is no conflict.
  if (name && NameTaken(c.s.instances, *name, inst)) return NameConflict(c, "Instance", *name);
  if (bandwidth && (*bandwidth < 100 || *bandwidth > 1000000)) {
    return c.api.Fail(400, "validation_invalid_value",
                      "The bandwidth must be from 100 to 1000000 Mbps.", "bandwidth");
  }
  const Json* profile = nullptr;
  if (profile_ident != nullptr) {
    profile = FindIdentity(c.s.profiles, *profile_ident);
    if (profile == nullptr) {
      return c.api.Fail(400, "profile_not_found", "The instance profile does not exist.",
                        "profile");
    }
  }
  // All checks lie above this line, so a refused request changes nothing. Only the fields that
  // were sent are written.
  if (name) inst->rec["name"] = *name;
  if (bandwidth) inst->rec["bandwidth"] = *bandwidth;
  if (profile != nullptr) {
    inst->rec["profile"] = ProfileRef(*profile);
    inst->rec["memory"] = ProfileValue(*profile, "memory", 8) * 1024;
  }
  return Response::FromJson(200, RenderInstance(c.s, *inst));
}

Response DeleteInstance(Ctx c, const Request&, const Params& p) {
  Instance* inst = FindId(c.s.instances, Param(p, "id"));
  if (inst == nullptr) return NotFound(c, "Instance", Param(p, "id"));
  // Must run before the erase: it reads each interface record to free floating IPs, group
  // memberships and the subnet's address count. Without it, floating IPs would stay bound to
  // interfaces that no longer exist.
  for (const auto& nic : inst->nics) ReleaseNic(c.s, nic);
  // IndexOf turns the pointer into a position for erase. Pointers into the instance list, `inst`
  // among them, must not be used afterwards.
  c.s.instances.erase(c.s.instances.begin() +
                      static_cast<std::ptrdiff_t>(IndexOf(c.s.instances, inst)));
  return Response::Empty(204);
}

// ---------------------------------------------------------------- actions

Response ListActions(Ctx c, const Request& r, const Params& p) {
  const Instance* inst = InstanceOf(c, p);
  if (inst == nullptr) return NotFound(c, "Instance", Param(p, "instance_id"));
  // The path handed to Page contains the instance id, so links stay under this instance. The first
  // callback gives the id of an entry and the second the entry itself.
  return Page(
      c.s, c.api, r, "/instances/" + TextOf(inst->rec, "id") + "/actions", "actions",
      inst->actions.size(), [&](std::size_t i) { return TextOf(inst->actions[i], "id"); },
      [&](std::size_t i) { return inst->actions[i]; });
}

Response GetAction(Ctx c, const Request&, const Params& p) {
  Instance* inst = InstanceOf(c, p);
  if (inst == nullptr) return NotFound(c, "Instance", Param(p, "instance_id"));
  const Json* action = FindId(inst->actions, Param(p, "id"));
  if (action == nullptr) return NotFound(c, "Action", Param(p, "id"));
  return Response::FromJson(200, *action);
}

Response CreateAction(Ctx c, const Request& r, const Params& p) {
  Instance* inst = InstanceOf(c, p);
  if (inst == nullptr) return NotFound(c, "Instance", Param(p, "instance_id"));
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  const auto type = check.Text(*body, "type", true);
  // Accepted and checked for its type, but it has no effect on the action.
  check.Bool(*body, "force");
  if (!check.ok()) return check.Error(c.api);
  static constexpr std::string_view kTypes[] = {"start", "stop", "reboot", "reset"};
  // The type is required and ok() has been tested, so `*type` holds a value here. The comparison
  // is exact: "Stop" is refused.
  if (std::find(std::begin(kTypes), std::end(kTypes), *type) == std::end(kTypes)) {
    return c.api.Fail(400, "validation_invalid_value",
                      "The action type must be one of start, stop, reboot, reset.", "type");
  }
  const auto id = c.s.ids.Uuid();
  Json action = Json::object();
  action["id"] = id;
  action["href"] = c.s.Href("/instances/" + TextOf(inst->rec, "id") + "/actions/" + id);
  action["type"] = *type;
  action["status"] = "pending";
  action["created_at"] = NowText();
  inst->actions.push_back(action);
  // The instance changes state at once, while the action itself stays "pending" in the list:
  // "stop" leads to "stopped", the other three to "running". Whether the instance was running
  // before makes no difference.
  inst->rec["status"] = *type == "stop" ? "stopped" : "running";
  return Response::FromJson(201, action);
}

Response CancelAction(Ctx c, const Request&, const Params& p) {
  Instance* inst = InstanceOf(c, p);
  if (inst == nullptr) return NotFound(c, "Instance", Param(p, "instance_id"));
  Json* action = FindId(inst->actions, Param(p, "id"));
  if (action == nullptr) return NotFound(c, "Action", Param(p, "id"));
  const auto status = TextOf(*action, "status");
  // Finished actions stay in the list as a record; one with any other status can be cancelled.
  if (status == "completed" || status == "failed") {
    return c.api.Fail(400, "action_not_cancelable",
                      "The action has " + status + " and can no longer be cancelled.", "id",
                      "parameter");
  }
  // Cancelling removes the action altogether, so a later GetAction answers 404. The instance keeps
  // the status that CreateAction gave it.
  inst->actions.erase(inst->actions.begin() +
                      static_cast<std::ptrdiff_t>(IndexOf(inst->actions, action)));
  return Response::Empty(204);
}

Response GetInitialization(Ctx c, const Request&, const Params& p) {
  const Instance* inst = InstanceOf(c, p);
  if (inst == nullptr) return NotFound(c, "Instance", Param(p, "instance_id"));
  // Works on a copy, so the empty "keys" array added for an instance without one appears in the
  // answer but is not stored.
  Json init = inst->initialization;
  if (!init.contains("keys")) init["keys"] = Json::array();
  return Response::FromJson(200, init);
}

// ---------------------------------------------------------------- interfaces of an instance

Json* NicOf(Instance& inst, std::string_view id) { return FindId(inst.nics, id); }

Response ListNics(Ctx c, const Request&, const Params& p) {
  const Instance* inst = InstanceOf(c, p);
  if (inst == nullptr) return NotFound(c, "Instance", Param(p, "instance_id"));
  Json list = Json::array();
  // RenderNic adds the floating IPs at read time, since the stored interface does not list them.
  for (const auto& nic : inst->nics) list.push_back(RenderNic(c.s, nic));
  return Response::FromJson(200, Json{{"network_interfaces", list}});
}

Response GetNic(Ctx c, const Request&, const Params& p) {
  Instance* inst = InstanceOf(c, p);
  if (inst == nullptr) return NotFound(c, "Instance", Param(p, "instance_id"));
  const Json* nic = NicOf(*inst, Param(p, "id"));
  if (nic == nullptr) return NotFound(c, "Network interface", Param(p, "id"));
  return Response::FromJson(200, RenderNic(c.s, *nic));
}

Response CreateNic(Ctx c, const Request& r, const Params& p) {
  Instance* inst = InstanceOf(c, p);
  if (inst == nullptr) return NotFound(c, "Instance", Param(p, "instance_id"));
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  check.Text(*body, "primary_ipv6_address");
  // Called only for its check of the resource group in the body; the group found is not used, as
  // an interface record has no such field.
  ChooseGroup(c.s, *body, check);
  if (!check.ok()) return check.Error(c.api);
  const Json* vpc = Member(inst->rec, "vpc");
  const Json* zone = Member(inst->rec, "zone");
  auto plan =
      PlanNic(c, *body, "", vpc ? *vpc : Json::object(), zone ? *zone : Json::object(), check);
  if (!plan) return check.Error(c.api);
  // The limit and the name are tested before BuildNic, so a request refused for either reason
  // takes no address from the subnet.
  if (inst->nics.size() >= 5) {
    return c.api.Fail(400, "network_interface_limit",
                      "An instance has at most five network interfaces.");
  }
  // An instance with only its primary interface gives the new one the name "eth1". The generated
  // name goes through the same NameTaken test as a given one.
  if (plan->name.empty()) plan->name = "eth" + std::to_string(inst->nics.size());
  if (NameTaken(inst->nics, plan->name)) return NameConflict(c, "Network interface", plan->name);
  auto nic = BuildNic(c, TextOf(inst->rec, "id"), *plan, "secondary");
  if (!nic) return c.api.Fail(400, "subnet_exhausted", "The subnet has no free address.", "subnet");
  JoinGroups(c.s, *nic);
  inst->nics.push_back(*nic);
  return Response::FromJson(201, RenderNic(c.s, inst->nics.back()));
}

Response UpdateNic(Ctx c, const Request& r, const Params& p) {
  Instance* inst = InstanceOf(c, p);
  if (inst == nullptr) return NotFound(c, "Instance", Param(p, "instance_id"));
  Json* nic = NicOf(*inst, Param(p, "id"));
  if (nic == nullptr) return NotFound(c, "Network interface", Param(p, "id"));
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  const auto name = check.Name(*body, "name");
  const auto speed = check.Int(*body, "port_speed");
  if (!check.ok()) return check.Error(c.api);
  // Names are unique within one instance only, and the interface itself is left out so that it may
  // keep its name.
  if (name && NameTaken(inst->nics, *name, nic)) return NameConflict(c, "Network interface", *name);
  if (speed && *speed < 0) {
    return c.api.Fail(400, "validation_invalid_value", "The port speed must not be negative.",
                      "port_speed");
  }
  if (name) (*nic)["name"] = *name;
  // A speed of 0 leaves the stored value alone, in keeping with PlanNic, where 0 means "not
  // chosen".
  if (speed && *speed > 0) (*nic)["port_speed"] = *speed;
  return Response::FromJson(201, RenderNic(c.s, *nic));
}

Response DeleteNic(Ctx c, const Request&, const Params& p) {
  Instance* inst = InstanceOf(c, p);
  if (inst == nullptr) return NotFound(c, "Instance", Param(p, "instance_id"));
  Json* nic = NicOf(*inst, Param(p, "id"));
  if (nic == nullptr) return NotFound(c, "Network interface", Param(p, "id"));
  // Every instance made by CreateInstance has exactly one primary interface. Since this refuses to
  // delete it and CreateNic adds only secondary ones, that stays true.
  if (TextOf(*nic, "type") == "primary") {
    return c.api.Fail(400, "primary_network_interface_required",
                      "The primary network interface of an instance cannot be deleted.", "id",
                      "parameter");
  }
  // Needs the record intact, so it comes before the erase that destroys it.
  ReleaseNic(c.s, *nic);
  inst->nics.erase(inst->nics.begin() + static_cast<std::ptrdiff_t>(IndexOf(inst->nics, nic)));
  return Response::Empty(204);
}

// ---------------------------------------------------------------- floating IPs of an interface

Json* NicOfRoute(Ctx c, const Params& p, Instance*& inst) {
  // Sets `inst` as well as returning the interface, so that callers can tell which part of the
  // path was unknown. They must test `inst` first: a null interface alone does not say whether the
  // instance exists.
  inst = InstanceOf(c, p);
  return inst == nullptr ? nullptr : NicOf(*inst, Param(p, "network_interface_id"));
}

Response ListNicFloatingIps(Ctx c, const Request&, const Params& p) {
  Instance* inst = nullptr;
  const Json* nic = NicOfRoute(c, p, inst);
  if (inst == nullptr) return NotFound(c, "Instance", Param(p, "instance_id"));
  if (nic == nullptr) return NotFound(c, "Network interface", Param(p, "network_interface_id"));
  Json list = Json::array();
  // A binding is stored only at the floating IP, in its "target". The addresses of an interface
  // are therefore found by going through all floating IPs.
  for (const auto& fip : c.s.floating_ips) {
    const Json* target = Member(fip, "target");
    if (target != nullptr && TextOf(*target, "id") == TextOf(*nic, "id")) list.push_back(fip);
  }
  return Response::FromJson(200, Json{{"floating_ips", list}});
}

Response GetNicFloatingIp(Ctx c, const Request&, const Params& p) {
  Instance* inst = nullptr;
  const Json* nic = NicOfRoute(c, p, inst);
  if (inst == nullptr) return NotFound(c, "Instance", Param(p, "instance_id"));
  if (nic == nullptr) return NotFound(c, "Network interface", Param(p, "network_interface_id"));
  const Json* fip = FindFloatingIp(c.s, Param(p, "address"));
  // Null covers both an unknown address and a floating IP that is bound to nothing. Together with
  // one bound elsewhere, these give the same 404, because the path asks for an address of this
  // interface.
  const Json* target = fip ? Member(*fip, "target") : nullptr;
  if (target == nullptr || TextOf(*target, "id") != TextOf(*nic, "id")) {
    return NotFound(c, "Floating IP of this network interface", Param(p, "address"));
  }
  return Response::FromJson(200, *fip);
}

Response BindNicFloatingIp(Ctx c, const Request&, const Params& p) {
  Instance* inst = nullptr;
  const Json* nic = NicOfRoute(c, p, inst);
  if (inst == nullptr) return NotFound(c, "Instance", Param(p, "instance_id"));
  if (nic == nullptr) return NotFound(c, "Network interface", Param(p, "network_interface_id"));
  Json* fip = FindFloatingIp(c.s, Param(p, "address"));
  if (fip == nullptr) return NotFound(c, "Floating IP", Param(p, "address"));
  const Json* target = Member(*fip, "target");
  // A floating IP already bound to this interface passes, so repeating the PUT succeeds again
  // instead of failing.
  if (target != nullptr && TextOf(*target, "id") != TextOf(*nic, "id")) {
    return c.api.Fail(400, "floating_ip_in_use",
                      "The floating IP is bound to another target; release it first.", "address",
                      "parameter");
  }
  const Json* fip_zone = Member(*fip, "zone");
  const Json* inst_zone = Member(inst->rec, "zone");
  // The zones are compared only when both records name one.
  if (fip_zone != nullptr && inst_zone != nullptr &&
      TextOf(*fip_zone, "name") != TextOf(*inst_zone, "name")) {
    return c.api.Fail(400, "floating_ip_zone_mismatch",
                      "The floating IP is in another zone than the network interface.", "address",
                      "parameter");
  }
  for (const auto& other : c.s.floating_ips) {
    const Json* bound = Member(other, "target");
    // An interface holds at most one floating IP. Records are told apart by their address in
    // memory, so the loop must go by reference; skipping `fip` itself is what lets a repeated
    // binding through.
    if (&other != fip && bound != nullptr && TextOf(*bound, "id") == TextOf(*nic, "id")) {
      return c.api.Fail(400, "network_interface_has_floating_ip",
                        "The network interface already has a floating IP.", "network_interface_id",
                        "parameter");
    }
  }
  (*fip)["target"] = NicTarget(*nic);
  return Response::FromJson(201, *fip);
}

Response UnbindNicFloatingIp(Ctx c, const Request&, const Params& p) {
  Instance* inst = nullptr;
  const Json* nic = NicOfRoute(c, p, inst);
  if (inst == nullptr) return NotFound(c, "Instance", Param(p, "instance_id"));
  if (nic == nullptr) return NotFound(c, "Network interface", Param(p, "network_interface_id"));
  Json* fip = FindFloatingIp(c.s, Param(p, "address"));
  const Json* target = fip ? Member(*fip, "target") : nullptr;
  if (target == nullptr || TextOf(*target, "id") != TextOf(*nic, "id")) {
    return NotFound(c, "Floating IP of this network interface", Param(p, "address"));
  }
  // Removing "target" is the whole release, as the interface keeps no copy of the binding.
  // `target` points into the erased value and must not be read after this. `fip` cannot be null
  // here, because a null one would have left `target` null as well.
  fip->erase("target");
  return Response::Empty(204);
}

// ---------------------------------------------------------------- volume attachments

Response ListAttachments(Ctx c, const Request&, const Params& p) {
  const Instance* inst = InstanceOf(c, p);
  if (inst == nullptr) return NotFound(c, "Instance", Param(p, "instance_id"));
  Json list = Json::array();
  for (const auto& att : inst->attachments) list.push_back(att);
  return Response::FromJson(200, Json{{"volume_attachments", list}});
}

Response GetAttachment(Ctx c, const Request&, const Params& p) {
  Instance* inst = InstanceOf(c, p);
  if (inst == nullptr) return NotFound(c, "Instance", Param(p, "instance_id"));
  const Json* att = FindId(inst->attachments, Param(p, "id"));
  if (att == nullptr) return NotFound(c, "Volume attachment", Param(p, "id"));
  return Response::FromJson(200, *att);
}

Response CreateAttachment(Ctx c, const Request& r, const Params& p) {
  Instance* inst = InstanceOf(c, p);
  if (inst == nullptr) return NotFound(c, "Instance", Param(p, "instance_id"));
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  auto name = check.Name(*body, "name");
  const Json* volume = check.Object(*body, "volume", true);
  if (!check.ok()) return check.Error(c.api);
  const auto given_id = TextOf(*volume, "id");
  // The volume must be named in at least one of three ways. An empty string counts as missing.
  if (given_id.empty() && TextOf(*volume, "name").empty() && TextOf(*volume, "crn").empty()) {
    return c.api.Fail(400, "validation_required_field_missing",
                      "The volume must be named by its id, crn or name.", "volume");
  }
  // A volume may be attached once in the whole state, so the attachments of all instances are
  // searched, boot volumes included. Only a volume named by its id can be recognised here.
  for (const auto& other : c.s.instances) {
    for (const auto& att : other.attachments) {
      const Json* v = Member(att, "volume");
      if (!given_id.empty() && v != nullptr && TextOf(*v, "id") == given_id) {
        return c.api.Fail(400, "volume_in_use", "The volume is attached to an instance.", "volume");
      }
    }
  }
  // The boot volume counts too, which makes the number fit the names from CreateInstance: with
  // only the boot volume present the new name is "volume-attachment-1", with one data volume
  // besides it "volume-attachment-2".
  if (!name) name = "volume-attachment-" + std::to_string(inst->attachments.size());
  if (NameTaken(inst->attachments, *name)) return NameConflict(c, "Volume attachment", *name);
  const auto vid = given_id.empty() ? c.s.ids.Uuid() : given_id;
  const auto aid = c.s.ids.Uuid();
  Json att = Json::object();
  att["id"] = aid;
  att["href"] = c.s.Href("/instances/" + TextOf(inst->rec, "id") + "/volume_attachments/" + aid);
  att["name"] = *name;
  att["created_at"] = NowText();
  att["status"] = "attached";
  att["type"] = "data";
  att["volume"] = Json{{"crn", c.s.Crn("volume", vid)},
                       {"href", c.s.Href("/volumes/" + vid)},
                       {"id", vid},
                       {"name", TextOf(*volume, "name").empty() ? "volume-" + vid.substr(0, 8)
                                                                : TextOf(*volume, "name")}};
  inst->attachments.push_back(att);
  return Response::FromJson(201, att);
}

Response UpdateAttachment(Ctx c, const Request& r, const Params& p) {
  Instance* inst = InstanceOf(c, p);
  if (inst == nullptr) return NotFound(c, "Instance", Param(p, "instance_id"));
  Json* att = FindId(inst->attachments, Param(p, "id"));
  if (att == nullptr) return NotFound(c, "Volume attachment", Param(p, "id"));
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  const auto name = check.Name(*body, "name");
  // Checked for its type, but not stored in the attachment.
  check.Bool(*body, "delete_volume_on_instance_delete");
  if (!check.ok()) return check.Error(c.api);
  if (name && NameTaken(inst->attachments, *name, att))
    return NameConflict(c, "Volume attachment", *name);
  if (name) (*att)["name"] = *name;
  return Response::FromJson(201, *att);
}

Response DeleteAttachment(Ctx c, const Request&, const Params& p) {
  Instance* inst = InstanceOf(c, p);
  if (inst == nullptr) return NotFound(c, "Instance", Param(p, "instance_id"));
  Json* att = FindId(inst->attachments, Param(p, "id"));
  if (att == nullptr) return NotFound(c, "Volume attachment", Param(p, "id"));
  // The type was set when the attachment was made: CreateInstance makes the one "boot" entry, and
  // CreateAttachment makes only "data" entries.
  if (TextOf(*att, "type") == "boot") {
    return c.api.Fail(400, "boot_volume_attachment_required",
                      "The boot volume of an instance cannot be detached.", "id", "parameter");
  }
  inst->attachments.erase(inst->attachments.begin() +
                          static_cast<std::ptrdiff_t>(IndexOf(inst->attachments, att)));
  return Response::Empty(204);
}

// ---------------------------------------------------------------- profiles, images, keys

Response ListProfiles(Ctx c, const Request& r, const Params&) {
  // Profiles are paged by name, which is also how GetProfile finds them, and not by an id as the
  // other lists are.
  return Page(
      c.s, c.api, r, "/instance/profiles", "profiles", c.s.profiles.size(),
      [&](std::size_t i) { return TextOf(c.s.profiles[i], "name"); },
      [&](std::size_t i) { return c.s.profiles[i]; });
}

Response GetProfile(Ctx c, const Request&, const Params& p) {
  // Profiles have their own 404 answer here because the parameter at fault is "name".
  const Json* profile = FindKey(c.s.profiles, "name", Param(p, "name"));
  if (profile == nullptr) {
    return c.api.Fail(404, "not_found", "Instance profile " + Param(p, "name") + " was not found.",
                      "name", "parameter");
  }
  return Response::FromJson(200, *profile);
}

Response ListImages(Ctx c, const Request& r, const Params&) {
  const auto visibility = FirstValue(r.query, "visibility");
  // An empty value, as in "?visibility=", counts as no filter; any other word than the two is an
  // error instead of an empty list.
  if (visibility && !visibility->empty() && *visibility != "public" && *visibility != "private") {
    return c.api.Fail(400, "validation_invalid_value", "The visibility must be public or private.",
                      "visibility", "parameter");
  }
  const auto group = FirstValue(r.query, "resourceGroupID");
  std::vector<const Json*> picked;
  for (const auto& image : c.s.images) {
    if (visibility && !visibility->empty() && TextOf(image, "visibility") != *visibility) continue;
    if (group && !group->empty() && !Matches(image, "resource_group.id", *group)) continue;
    picked.push_back(&image);
  }
  return PageById(c, r, "/images", "images", picked);
}

Response GetImage(Ctx c, const Request&, const Params& p) {
  const Json* image = FindId(c.s.images, Param(p, "id"));
  if (image == nullptr) return NotFound(c, "Image", Param(p, "id"));
  return Response::FromJson(200, *image);
}

// Adds a Location header with the href of the record. The response is taken by value, so a fresh
// one can be passed in and the completed one handed back.
Response WithLocation(Response response, const Json& rec) {
  response.headers.emplace_back("Location", TextOf(rec, "href"));
  return response;
}

Response CreateImage(Ctx c, const Request& r, const Params&) {
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  const auto name = check.Name(*body, "name", true);
  const Json* file = check.Object(*body, "file", true);
  const Json* os = check.Object(*body, "operating_system", true);
  const auto architecture = check.Text(*body, "architecture");
  const auto format = check.Text(*body, "format");
  // The nested fields are checked before ok() is tested, so file and operating system may still be
  // null here if they were missing. That earlier failure is already in `check`, and the guards
  // only keep it from turning into a null dereference.
  if (file != nullptr) check.Text(*file, "file.href", true);
  if (os != nullptr) check.Text(*os, "operating_system.name", true);
  const Json* group = ChooseGroup(c.s, *body, check);
  if (!check.ok()) return check.Error(c.api);
  if (NameTaken(c.s.images, *name)) return NameConflict(c, "Image", *name);
  const auto id = c.s.ids.Uuid();
  Json image = Json::object();
  image["id"] = id;
  image["crn"] = c.s.Crn("image", id);
  image["href"] = c.s.Href("/images/" + id);
  image["name"] = *name;
  image["architecture"] = architecture.value_or("amd64");
  image["created_at"] = NowText();
  image["file"] = Json{{"href", TextOf(*file, "href")}};
  image["format"] = format.value_or("qcow2");
  image["operating_system"] = Json{{"name", TextOf(*os, "name")},
                                   {"vendor", TextOf(*os, "vendor")},
                                   {"version", TextOf(*os, "version")}};
  image["resource_group"] = GroupRef(c.s, *group);
  // The stored image stays "pending" as well: unlike CreateInstance, which stores "running", the
  // record and the answer are the same here.
  image["status"] = "pending";
  // Images made through the API are private, which is what allows UpdateImage and DeleteImage to
  // work on them; both refuse public ones.
  image["visibility"] = "private";
  c.s.images.push_back(image);
  return WithLocation(Response::FromJson(201, image), image);
}

Response UpdateImage(Ctx c, const Request& r, const Params& p) {
  Json* image = FindId(c.s.images, Param(p, "id"));
  if (image == nullptr) return NotFound(c, "Image", Param(p, "id"));
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  const auto name = check.Name(*body, "name");
  if (!check.ok()) return check.Error(c.api);
  if (TextOf(*image, "visibility") == "public") {
    return c.api.Fail(400, "image_not_modifiable", "Public images cannot be changed.", "id",
                      "parameter");
  }
  // Names are compared with all images, public ones included, except the image being changed.
  if (name && NameTaken(c.s.images, *name, image)) return NameConflict(c, "Image", *name);
  if (name) (*image)["name"] = *name;
  return WithLocation(Response::FromJson(200, *image), *image);
}

Response DeleteImage(Ctx c, const Request&, const Params& p) {
  Json* image = FindId(c.s.images, Param(p, "id"));
  if (image == nullptr) return NotFound(c, "Image", Param(p, "id"));
  if (TextOf(*image, "visibility") == "public") {
    return c.api.Fail(400, "image_not_deletable", "Public images cannot be deleted.", "id",
                      "parameter");
  }
  c.s.images.erase(c.s.images.begin() + static_cast<std::ptrdiff_t>(IndexOf(c.s.images, image)));
  return Response::Empty(204);
}

Response ListKeys(Ctx c, const Request& r, const Params&) {
  const auto picked = InQueriedGroup(r, c.s.keys);
  return PageById(c, r, "/keys", "keys", picked);
}

Response GetKey(Ctx c, const Request&, const Params& p) {
  const Json* key = FindId(c.s.keys, Param(p, "id"));
  if (key == nullptr) return NotFound(c, "Key", Param(p, "id"));
  return Response::FromJson(200, *key);
}

Response CreateKey(Ctx c, const Request& r, const Params&) {
  const auto body = ParseObject(r);
  if (!body) return BadJson(c);
  BodyCheck check;
  auto name = check.Name(*body, "name");
  auto public_key = check.Text(*body, "public_key", true);
  const auto type = check.Text(*body, "type");
  const Json* group = ChooseGroup(c.s, *body, check);
  if (!check.ok()) return check.Error(c.api);
  // The type may be left out; if it is sent, only "rsa" passes.
  if (type && *type != "rsa") {
    return c.api.Fail(400, "validation_invalid_value", "The key type must be rsa.", "type");
  }
  const auto facts = InspectPublicKey(*public_key);
  if (!facts) {
    return c.api.Fail(400, "key_invalid", "The public key is not a valid ssh-rsa key.",
                      "public_key");
  }
  // InspectPublicKey gives the length, and the answer quotes it: a 3072-bit key is refused with
  // "The key is 3072 bits long".
  if (facts->length != 2048 && facts->length != 4096) {
    return c.api.Fail(400, "key_invalid_length",
                      "The key is " + std::to_string(facts->length) +
                          " bits long; 2048 or 4096 bits are supported.",
                      "public_key");
  }
  // The fingerprint identifies the key itself, so the same key cannot be imported again under
  // another name. This also keeps the lookup by fingerprint in CreateInstance unambiguous.
  if (FindKey(c.s.keys, "fingerprint", facts->fingerprint) != nullptr) {
    return c.api.Fail(400, "key_duplicate", "A key with this fingerprint exists already.",
                      "public_key");
  }
  // Drawn before the name is settled, because the default name is built from the first eight
  // characters of the id.
  const auto id = c.s.ids.Uuid();
  if (!name) name = "key-" + id.substr(0, 8);
  if (NameTaken(c.s.keys, *name)) return NameConflict(c, "Key", *name);
  // Cuts line ends and spaces from the end only, as text read from a key file often ends with a
  // newline. The test for empty must come first, since back() on an empty string is undefined.
  while (!public_key->empty() &&
         (public_key->back() == '\n' || public_key->back() == '\r' || public_key->back() == ' ')) {
    public_key->pop_back();
  }
  Json key = Json::object();
  key["id"] = id;
  key["crn"] = c.s.Crn("key", id);
  key["href"] = c.s.Href("/keys/" + id);
  key["name"] = *name;
  key["created_at"] = NowText();
  key["fingerprint"] = facts->fingerprint;
  key["length"] = facts->length;
  key["public_key"] = *public_key;
  key["resource_group"] = GroupRef(c.s, *group);
  key["type"] = "rsa";
  c.s.keys.push_back(key);
  return Response::FromJson(201, key);
}

Response UpdateKey(Ctx c, const Request& r, const Params& p) {
  Json* key = FindId(c.s.keys, Param(p, "id"));
  if (key == nullptr) return NotFound(c, "Key", Param(p, "id"));
  // Rename reads the body and changes the record itself; it yields a response only when something
  // failed, and that response is passed on.
  if (auto failed = Rename(c, r, c.s.keys, *key, "Key")) return *failed;
  return Response::FromJson(200, *key);
}

Response DeleteKey(Ctx c, const Request&, const Params& p) {
  Json* key = FindId(c.s.keys, Param(p, "id"));
  if (key == nullptr) return NotFound(c, "Key", Param(p, "id"));
  // Instances keep their own copies of the key references, so deleting a key does not alter the
  // initialization data of an existing instance.
  c.s.keys.erase(c.s.keys.begin() + static_cast<std::ptrdiff_t>(IndexOf(c.s.keys, key)));
  return Response::Empty(204);
}

}  // namespace

// ---------------------------------------------------------------- shared rendering

Json NicTarget(const Json& nic) {
  Json target = Ref(nic);
  target["primary_ipv4_address"] = TextOf(nic, "primary_ipv4_address");
  target["resource_type"] = "network_interface";
  return target;
}

Json RenderNic(const State& state, const Json& nic) {
  // A copy, so "floating_ips" is worked out for each answer and never goes stale in the stored
  // record.
  Json out = nic;
  Json bound = Json::array();
  for (const auto& fip : state.floating_ips) {
    const Json* target = Member(fip, "target");
    // Floating IPs that are unbound or bound to something else are passed over; an interface
    // without any gets an empty array.
    if (target == nullptr || TextOf(*target, "id") != TextOf(nic, "id")) continue;
    Json ref = Ref(fip);
    ref["address"] = TextOf(fip, "address");
    bound.push_back(std::move(ref));
  }
  out["floating_ips"] = std::move(bound);
  return out;
}

// Turns the stored parts of an instance into one answer: the base record plus short references to
// interfaces, volume attachments and their volumes. The full entries are served by the
// sub-resource routes. The record itself is not changed, so callers may alter the result, as
// CreateInstance does with the status.
Json RenderInstance(const State&, const Instance& instance) {
  Json out = instance.rec;
  const Json* primary = nullptr;
  Json nics = Json::array();
  for (const auto& nic : instance.nics) {
    Json ref = Ref(nic);
    ref["primary_ipv4_address"] = TextOf(nic, "primary_ipv4_address");
    // Points at the stored interface and not at the reference in the growing `nics` array, whose
    // elements may move as it grows.
    if (primary == nullptr && TextOf(nic, "type") == "primary") primary = &nic;
    nics.push_back(std::move(ref));
  }
  // An instance whose interfaces carry no "primary" type shows its first one. One without
  // interfaces gets no "primary_network_interface" field at all.
  if (primary == nullptr && !instance.nics.empty()) primary = &instance.nics.front();
  if (primary != nullptr) {
    Json ref = Ref(*primary);
    ref["primary_ipv4_address"] = TextOf(*primary, "primary_ipv4_address");
    out["primary_network_interface"] = std::move(ref);
  }
  out["network_interfaces"] = std::move(nics);
  Json attachments = Json::array();
  for (const auto& att : instance.attachments) {
    Json ref = Ref(att);
    if (const Json* volume = Member(att, "volume")) ref["volume"] = Ref(*volume);
    // The first boot attachment wins. The reference is copied here because the push_back below
    // moves it; in the other order the field would receive an emptied value.
    if (TextOf(att, "type") == "boot" && !out.contains("boot_volume_attachment")) {
      out["boot_volume_attachment"] = ref;
    }
    attachments.push_back(std::move(ref));
  }
  out["volume_attachments"] = std::move(attachments);
  return out;
}

// Searches the interfaces of all instances and gives both the owner and the interface, for callers
// that have only an interface id. The pointers lead into the state and last until its instances or
// their interfaces change. An unknown id gives a default NicSpot.
NicSpot FindNic(State& state, std::string_view id) {
  for (auto& inst : state.instances) {
    if (Json* nic = FindId(inst.nics, id)) return NicSpot{&inst, nic};
  }
  return {};
}

Json* FindFloatingIp(State& state, std::string_view id_or_address) {
  // The id is tried before the address, so the {address} part of the routes above accepts either.
  if (Json* fip = FindId(state.floating_ips, id_or_address)) return fip;
  return FindKey(state.floating_ips, "address", id_or_address);
}

// Removes the traces of an interface from the rest of the state: floating IP bindings, security
// group membership and the subnet's count. The interface record itself is left for the caller to
// erase afterwards, as DeleteNic and DeleteInstance do.
void ReleaseNic(State& state, const Json& nic) {
  // Copied out once, as both loops compare against it.
  const auto id = TextOf(nic, "id");
  for (auto& fip : state.floating_ips) {
    const Json* target = Member(fip, "target");
    if (target != nullptr && TextOf(*target, "id") == id) fip.erase("target");
  }
  for (auto& group : state.security_groups) {
    std::erase(group.nic_ids, id);
  }
  const Json* subnet_ref = Member(nic, "subnet");
  // Comes last on purpose: an interface without a subnet has still been released from its floating
  // IPs and groups.
  if (subnet_ref == nullptr) return;
  if (Subnet* subnet = FindId(state.subnets, TextOf(*subnet_ref, "id"))) {
    // Skips a subnet that has no integer count, so a missing field is not created here.
    if (const auto it = subnet->rec.find("available_ipv4_address_count");
        it != subnet->rec.end() && it->is_number_integer()) {
      *it = it->get<std::int64_t>() + 1;
    }
  }
}

void VpcApi::AddComputeRoutes() {
  // Binds each handler to this object and its state, which must therefore outlive the router's use
  // of them.
  const Routes add(router_, Ctx{*this, s_});
  // The names in braces must match what the handlers ask Param for. InstanceOf reads
  // "instance_id", so the sub-resource routes use that name for the instance and leave "id" to the
  // inner item, while instances/{id} uses "id" for the instance itself.
  add("GET", "instances", ListInstances);
  add("POST", "instances", CreateInstance);
  add("GET", "instances/{id}", GetInstance);
  add("PATCH", "instances/{id}", UpdateInstance);
  add("DELETE", "instances/{id}", DeleteInstance);
  add("GET", "instances/{instance_id}/actions", ListActions);
  add("POST", "instances/{instance_id}/actions", CreateAction);
  add("GET", "instances/{instance_id}/actions/{id}", GetAction);
  add("DELETE", "instances/{instance_id}/actions/{id}", CancelAction);
  add("GET", "instances/{instance_id}/initialization", GetInitialization);
  add("GET", "instances/{instance_id}/network_interfaces", ListNics);
  add("POST", "instances/{instance_id}/network_interfaces", CreateNic);
  add("GET", "instances/{instance_id}/network_interfaces/{id}", GetNic);
  add("PATCH", "instances/{instance_id}/network_interfaces/{id}", UpdateNic);
  add("DELETE", "instances/{instance_id}/network_interfaces/{id}", DeleteNic);
  // Here the interface is "network_interface_id", as NicOfRoute expects, and no longer "id".
  add("GET", "instances/{instance_id}/network_interfaces/{network_interface_id}/floating_ips",
      ListNicFloatingIps);
  add("GET",
      "instances/{instance_id}/network_interfaces/{network_interface_id}/floating_ips/{address}",
      GetNicFloatingIp);
  add("PUT",
      "instances/{instance_id}/network_interfaces/{network_interface_id}/floating_ips/{address}",
      BindNicFloatingIp);
  add("DELETE",
      "instances/{instance_id}/network_interfaces/{network_interface_id}/floating_ips/{address}",
      UnbindNicFloatingIp);
  add("GET", "instances/{instance_id}/volume_attachments", ListAttachments);
  add("POST", "instances/{instance_id}/volume_attachments", CreateAttachment);
  add("GET", "instances/{instance_id}/volume_attachments/{id}", GetAttachment);
  add("PATCH", "instances/{instance_id}/volume_attachments/{id}", UpdateAttachment);
  add("DELETE", "instances/{instance_id}/volume_attachments/{id}", DeleteAttachment);
  // The path begins with the singular "instance", so "profiles" cannot be taken for an id by the
  // instances/{id} routes.
  add("GET", "instance/profiles", ListProfiles);
  add("GET", "instance/profiles/{name}", GetProfile);
  add("GET", "images", ListImages);
  add("POST", "images", CreateImage);
  add("GET", "images/{id}", GetImage);
  add("PATCH", "images/{id}", UpdateImage);
  add("DELETE", "images/{id}", DeleteImage);
  add("GET", "keys", ListKeys);
  add("POST", "keys", CreateKey);
  add("GET", "keys/{id}", GetKey);
  add("PATCH", "keys/{id}", UpdateKey);
  add("DELETE", "keys/{id}", DeleteKey);
}

}  // namespace vt::sim
