/*
 * Fills the simulator's in-memory state from a JSON fixture and supplies the identifiers,
 * timestamps and text replacement that this takes. LoadSeed works on its own copy of the fixture:
 * it substitutes the base URL, copies the collections while splitting nested parts from their
 * records, clones the last record of a collection as often as asked, and finally sets where each
 * subnet continues its addresses. The order matters, because clones copy what was loaded and the
 * address pass reads the finished instances. Helpers report a bad fixture as an error text, and
 * the first one ends the load with the state partly filled.
 */
#include "state.h"

#include <chrono>
#include <cstdio>

namespace vt::sim {
namespace {

// Pads on the left with zeros and never cuts: 7 at width 4 gives "0007", while 12345 stays
// "12345".
std::string Padded(int value, int width) {
  std::string digits = std::to_string(value);
  while (static_cast<int>(digits.size()) < width) digits.insert(digits.begin(), '0');
  return digits;
}

// Appends to `out` without clearing it, so a caller that reuses a buffer must empty it first. A
// missing or null key counts as an empty list; nullopt means success, and a text is the error.
std::optional<std::string> CopyArray(const Json& seed, const char* key, std::vector<Json>& out) {
  const auto it = seed.find(key);
  if (it == seed.end() || it->is_null()) return std::nullopt;
  if (!it->is_array()) return std::string("seed: \"") + key + "\" must be an array";
  for (const auto& item : *it) {
    if (!item.is_object()) return std::string("seed: items of \"") + key + "\" must be objects";
    out.push_back(item);
  }
  return std::nullopt;
}

// Takes the array under `key` out of `rec` (the fixture nests the parts of a
// resource inside it; the state keeps them apart).
std::vector<Json> TakeArray(Json& rec, const char* key) {
  std::vector<Json> out;
  const auto it = rec.find(key);
  if (it == rec.end()) return out;
  if (it->is_array()) {
    for (const auto& item : *it) out.push_back(item);
  }
  // The key goes even when its value was no array, so the record never keeps a second copy of a
  // part that is held separately.
  rec.erase(key);
  return out;
}

// A missing key and a value that is not a string both read as empty, so callers need only one
// test.
std::string TextOf(const Json& rec, const char* key) {
  const auto it = rec.find(key);
  return it != rec.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A fresh identifier for one cloned record, with every text that held the
// old one (hrefs, CRNs) following it.
void Reidentify(Json& rec, IdSource& ids, std::vector<std::pair<std::string, std::string>>& map) {
  // Only the "id" field changes here. The old and new pair goes into `map`, and the caller must
  // run ReplaceInTexts with it over the record and its parts. A record without an id draws no
  // identifier and leaves `map` as it was.
  const auto old_id = TextOf(rec, "id");
  if (old_id.empty()) return;
  const auto new_id = ids.Uuid();
  rec["id"] = new_id;
  map.emplace_back(old_id, new_id);
}

// With index 3, "web" becomes "web-0003"; a record without a name stays without one.
void Rename(Json& rec, int index) {
  const auto name = TextOf(rec, "name");
  if (!name.empty()) rec["name"] = name + "-" + Padded(index, 4);
}

std::optional<std::uint32_t> ParseIpv4(std::string_view text) {
  std::uint32_t value = 0;
  int parts = 0;
  std::size_t pos = 0;
  while (parts < 4) {
    std::uint32_t octet = 0;
    std::size_t digits = 0;
    // At most three digits are taken, which keeps the octet small. A fourth digit is left standing
    // and then fails the test for the dot or for the end of the text.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 3) {
      octet = octet * 10 + static_cast<std::uint32_t>(text[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0 || octet > 255) return std::nullopt;
    value = (value << 8) | octet;
    ++parts;
    if (parts < 4) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
  }
  if (pos != text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string IdSource::Hex(std::size_t digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(digits);
  while (out.size() < digits) {
    // One 64-bit draw yields 16 digits, lowest four bits first. Unused bits are dropped, so Hex(8)
    // advances the engine as far as Hex(16), and the order of calls decides which identifiers come
    // out.
    auto bits = engine_();
    for (int i = 0; i < 16 && out.size() < digits; ++i) {
      out.push_back(kHex[bits & 0xF]);
      bits >>= 4;
    }
  }
  return out;
}

std::string IdSource::Uuid() {
  auto hex = Hex(32);
  // Position 12 opens the third group and holds the version, 4 for random; position 16 opens the
  // fourth and must be 8, 9, a or b. The character's code picks among these: 'a' is 97, 97 % 4 is
  // 1, so it becomes '9'.
  hex[12] = '4';
  hex[16] = "89ab"[static_cast<unsigned char>(hex[16]) % 4];
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

std::string NowText() {
  using namespace std::chrono;
  // Rounding down to whole seconds first leaves no fraction in the time of day. The system clock
  // counts in UTC, which the closing Z states.
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

std::string State::Crn(std::string_view type, std::string_view id) const {
  return "crn:v1:quenor:public:is:" + region + ":a/" + account_id + "::" + std::string(type) + ":" +
         std::string(id);
}

// Descends through arrays and object values; object keys stay as they are.
void ReplaceInTexts(Json& value, std::string_view from, std::string_view to) {
  // An empty search text matches at every position, so the loop below would never end.
  if (from.empty()) return;
  if (value.is_string()) {
    auto& text = value.get_ref<std::string&>();
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
      text.replace(pos, from.size(), to);
      // Continues behind the inserted text, so a replacement that contains the search text, such
      // as "/a" by "/a-0001", is not matched again.
      pos += to.size();
    }
  } else if (value.is_structured()) {
    for (auto& child : value) ReplaceInTexts(child, from, to);
  }
}

std::optional<std::string> LoadSeed(const Json& fixture, const std::string& base_url,
                                    const Generation& extra, State& state) {
  if (!fixture.is_object()) return "seed: the fixture must be a JSON object";
  Json seed = fixture;
  ReplaceInTexts(seed, "${BASE}", base_url);

  state.base_url = base_url;
  state.account_id = seed.value("account_id", std::string("0123456789abcdef0123456789abcdef"));
  if (const auto it = seed.find("identity"); it != seed.end() && it->is_object()) {
    state.identity = *it;
  }
  state.resource_group_page_size = seed.value("resource_group_page_size", 10);
  if (state.resource_group_page_size < 1)
    return "seed: resource_group_page_size must be at least 1";

  struct Plain {
    const char* key;
    std::vector<Json>* out;
  };
  const Plain plain[] = {{"regions", &state.regions},
                         {"zones", &state.zones},
                         {"instance_profiles", &state.profiles},
                         {"images", &state.images},
                         {"keys", &state.keys},
                         {"floating_ips", &state.floating_ips},
                         {"public_gateways", &state.public_gateways},
                         {"resource_groups", &state.resource_groups}};
  for (const auto& p : plain) {
    if (auto error = CopyArray(seed, p.key, *p.out)) return error;
  }
  // Must follow the copying of the regions, since the first region's name is the fallback when the
  // fixture names none.
  state.region =
      seed.value("region", state.regions.empty() ? std::string("local")
                                                 : TextOf(state.regions.front(), "name"));

  std::vector<Json> raw;
  if (auto error = CopyArray(seed, "vpcs", raw)) return error;
  for (auto& rec : raw) {
    Vpc vpc;
    vpc.address_prefixes = TakeArray(rec, "address_prefixes");
    vpc.rec = std::move(rec);
    state.vpcs.push_back(std::move(vpc));
  }
  // The buffer still holds the moved-from records, and CopyArray would append behind them.
  raw.clear();
  if (auto error = CopyArray(seed, "subnets", raw)) return error;
  for (auto& rec : raw) state.subnets.push_back(Subnet{std::move(rec), 4});
  raw.clear();
  if (auto error = CopyArray(seed, "instances", raw)) return error;
  for (auto& rec : raw) {
    Instance inst;
    inst.nics = TakeArray(rec, "network_interfaces");
    inst.attachments = TakeArray(rec, "volume_attachments");
    inst.actions = TakeArray(rec, "actions");
    if (const auto it = rec.find("initialization"); it != rec.end()) {
      inst.initialization = *it;
      rec.erase("initialization");
    }
    // These repeat what the interfaces and attachments already hold, as do the floating IPs inside
    // each interface. Dropping them leaves one place to change.
    rec.erase("primary_network_interface");
    rec.erase("boot_volume_attachment");
    for (auto& nic : inst.nics) nic.erase("floating_ips");
    inst.rec = std::move(rec);
    state.instances.push_back(std::move(inst));
  }
  raw.clear();
  if (auto error = CopyArray(seed, "network_acls", raw)) return error;
  for (auto& rec : raw) {
    NetworkAcl acl;
    acl.rules = TakeArray(rec, "rules");
    acl.rec = std::move(rec);
    state.network_acls.push_back(std::move(acl));
  }
  raw.clear();
  if (auto error = CopyArray(seed, "security_groups", raw)) return error;
  for (auto& rec : raw) {
    SecurityGroup group;
    group.rules = TakeArray(rec, "rules");
    // An interface may be given as a bare id or as an object with an "id"; only the id is kept.
    for (const auto& nic : TakeArray(rec, "network_interfaces")) {
      group.nic_ids.push_back(nic.is_string() ? nic.get<std::string>() : TextOf(nic, "id"));
    }
    group.rec = std::move(rec);
    state.security_groups.push_back(std::move(group));
  }

  Generation generation;
  if (const auto it = seed.find("generate"); it != seed.end()) {
    if (!it->is_object()) return "seed: \"generate\" must be an object";
    for (const auto& [key, value] : it->items()) {
      if (!value.is_number_integer()) return "seed: counts of \"generate\" must be integers";
      generation[key] = value.get<int>();
    }
  }
  // Overwrites rather than adds: 5 keys in the fixture and 2 in `extra` give 2 clones, and a 0 in
  // `extra` switches the fixture's count off.
  for (const auto& [key, value] : extra) generation[key] = value;

  // The map runs in alphabetical order of the names, so identifiers are drawn in the same order
  // however the fixture lists them.
  for (const auto& [kind, count] : generation) {
    if (count < 0) return "seed: a generated count must not be negative";
    if (count == 0) continue;
    if (kind == "instances") {
      if (state.instances.empty()) return "seed: \"generate\" of instances needs one to copy";
      // A copy, not a reference: push_back below may move the vector's storage. It also makes
      // every clone start from the same record, giving "web-0001" and "web-0002" rather than
      // "web-0001-0002".
      const Instance model = state.instances.back();
      for (int n = 1; n <= count; ++n) {
        Instance copy = model;
        std::vector<std::pair<std::string, std::string>> map;
        Reidentify(copy.rec, state.ids, map);
        Rename(copy.rec, n);
        for (auto& part : copy.nics) Reidentify(part, state.ids, map);
        for (auto& part : copy.attachments) {
          Reidentify(part, state.ids, map);
          if (const auto vol = part.find("volume"); vol != part.end() && vol->is_object()) {
            Reidentify(*vol, state.ids, map);
          }
        }
        for (auto& part : copy.actions) Reidentify(part, state.ids, map);
        // Runs only once all new ids are known, because the record and its parts can name each
        // other. Ids outside the map, such as the subnet's, stay, so clones remain attached to the
        // model's network.
        for (const auto& [from, to] : map) {
          ReplaceInTexts(copy.rec, from, to);
          for (auto& part : copy.nics) ReplaceInTexts(part, from, to);
          for (auto& part : copy.attachments) ReplaceInTexts(part, from, to);
          for (auto& part : copy.actions) ReplaceInTexts(part, from, to);
        }
        state.instances.push_back(std::move(copy));
      }
      continue;
    }
    if (kind == "vpcs") {
      if (state.vpcs.empty()) return "seed: \"generate\" of vpcs needs one to copy";
      const Vpc model = state.vpcs.back();
      for (int n = 1; n <= count; ++n) {
        Vpc copy = model;
        std::vector<std::pair<std::string, std::string>> map;
        Reidentify(copy.rec, state.ids, map);
        Rename(copy.rec, n);
        // The prefixes' hrefs carry the VPC's id and their own.
        for (auto& prefix : copy.address_prefixes) Reidentify(prefix, state.ids, map);
        for (const auto& [from, to] : map) {
          ReplaceInTexts(copy.rec, from, to);
          for (auto& prefix : copy.address_prefixes) ReplaceInTexts(prefix, from, to);
        }
        state.vpcs.push_back(std::move(copy));
      }
      continue;
    }
    if (kind == "subnets") {
      if (state.subnets.empty()) return "seed: \"generate\" of subnets needs one to copy";
      // Clones stay in the model's VPC and address range: what a listing
      // shows, not a network plan.
      const Json model = state.subnets.back().rec;
      for (int n = 1; n <= count; ++n) {
        Json copy = model;
        std::vector<std::pair<std::string, std::string>> map;
        Reidentify(copy, state.ids, map);
        Rename(copy, n);
        for (const auto& [from, to] : map) ReplaceInTexts(copy, from, to);
        state.subnets.push_back(Subnet{std::move(copy), 4});
      }
      continue;
    }
    std::vector<Json>* target = nullptr;
    for (const auto& p : plain) {
      if (kind == p.key) target = p.out;
    }
    if (target == nullptr || kind == "regions" || kind == "zones") {
      return "seed: cannot generate \"" + kind + "\"";
    }
    if (target->empty()) return "seed: \"generate\" of " + kind + " needs one to copy";
    const Json model = target->back();
    for (int n = 1; n <= count; ++n) {
      Json copy = model;
      std::vector<std::pair<std::string, std::string>> map;
      // Read before Rename changes it. For a record without an id, the pair built from it turns
      // "/small" into "/small-0001"; the slash limits this to paths and spares the "name" just
      // rewritten.
      const auto old_name = TextOf(copy, "name");
      Reidentify(copy, state.ids, map);
      Rename(copy, n);
      // Profiles are named, not numbered: their hrefs carry the name.
      if (map.empty() && !old_name.empty())
        map.emplace_back("/" + old_name, "/" + TextOf(copy, "name"));
      for (const auto& [from, to] : map) ReplaceInTexts(copy, from, to);
      target->push_back(std::move(copy));
    }
  }

  // New interfaces continue after the highest address that the fixture used.
  for (auto& subnet : state.subnets) {
    const auto cidr = TextOf(subnet.rec, "ipv4_cidr_block");
    const auto slash = cidr.find('/');
    // Without a slash, the whole text is taken as the address. If it does not parse, the subnet
    // keeps its starting value.
    const auto network = ParseIpv4(std::string_view(cidr).substr(0, slash));
    if (!network) continue;
    const auto id = TextOf(subnet.rec, "id");
    for (const auto& inst : state.instances) {
      for (const auto& nic : inst.nics) {
        const auto sub = nic.find("subnet");
        if (sub == nic.end() || !sub->is_object() || TextOf(*sub, "id") != id) continue;
        const auto address = ParseIpv4(TextOf(nic, "primary_ipv4_address"));
        if (address && *address > *network && *address - *network + 1 > subnet.next_host) {
          subnet.next_host = *address - *network + 1;
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace vt::sim
