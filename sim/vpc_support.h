// Shared pieces of the VPC API handlers: record look-up, references, body
// checks and list paging.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange.h"
#include "state.h"
#include "vpc_api.h"

namespace vt::sim {

constexpr std::int64_t kDefaultLimit = 50;
constexpr std::int64_t kMaximumLimit = 100;

bool IsApiDate(std::string_view text);  // YYYY-MM-DD
// A letter, then letters, digits, "-" and "_"; at most 63 characters.
bool IsName(std::string_view text);

std::string TextOf(const Json& obj, std::string_view key);
// The member when present and not null.
const Json* Member(const Json& obj, std::string_view key);

inline Json& RecOf(Json& value) { return value; }
inline Json& RecOf(Instance& value) { return value.rec; }
inline Json& RecOf(Vpc& value) { return value.rec; }
inline Json& RecOf(Subnet& value) { return value.rec; }
inline Json& RecOf(NetworkAcl& value) { return value.rec; }
inline Json& RecOf(SecurityGroup& value) { return value.rec; }
inline const Json& RecOf(const Json& value) { return value; }
inline const Json& RecOf(const Instance& value) { return value.rec; }
inline const Json& RecOf(const Vpc& value) { return value.rec; }
inline const Json& RecOf(const Subnet& value) { return value.rec; }
inline const Json& RecOf(const NetworkAcl& value) { return value.rec; }
inline const Json& RecOf(const SecurityGroup& value) { return value.rec; }

template <class T>
T* FindKey(std::vector<T>& items, std::string_view key, std::string_view value) {
  if (value.empty()) return nullptr;
  for (auto& item : items) {
    if (TextOf(RecOf(item), key) == value) return &item;
  }
  return nullptr;
}

template <class T>
T* FindId(std::vector<T>& items, std::string_view id) {
  return FindKey(items, "id", id);
}

// A resource named in a request body by "id", "crn", "href" or "name" (the
// first of these that the identity holds decides).
template <class T>
T* FindIdentity(std::vector<T>& items, const Json& identity) {
  if (!identity.is_object()) return nullptr;
  for (const char* key : {"id", "crn", "href", "name"}) {
    const auto value = TextOf(identity, key);
    if (!value.empty()) return FindKey(items, key, value);
  }
  return nullptr;
}

// The item that `owner` refers to by the "id" of its member `member`, if
// that item exists.
template <class T>
T* Referenced(std::vector<T>& items, const Json& owner, std::string_view member) {
  const Json* ref = Member(owner, member);
  return ref ? FindId(items, TextOf(*ref, "id")) : nullptr;
}

template <class T>
std::size_t IndexOf(const std::vector<T>& items, const T* item) {
  return static_cast<std::size_t>(item - items.data());
}

// {"crn","href","id","name"} of a record, each only when the record has it.
Json Ref(const Json& rec);
// {"href","name"}: the form of zone references.
Json ZoneRef(const Json& zone);
// The reference of a resource group of the resource manager.
Json GroupRef(const State& state, const Json& group);

// Checks of a request body. Field paths are dotted from the body
// ("primary_network_interface.subnet"); the first failure is kept.
class BodyCheck {
 public:
  std::optional<std::string> Text(const Json& obj, std::string_view path, bool required = false);
  std::optional<std::string> Name(const Json& obj, std::string_view path, bool required = false);
  std::optional<std::int64_t> Int(const Json& obj, std::string_view path, bool required = false);
  std::optional<bool> Bool(const Json& obj, std::string_view path);
  const Json* Object(const Json& obj, std::string_view path, bool required = false);
  const Json* Array(const Json& obj, std::string_view path);
  void Fail(std::string_view path, std::string message,
            std::string code = "validation_invalid_value");

  bool ok() const { return !failed_; }
  Response Error(VpcApi& api) const;

 private:
  const Json* Lookup(const Json& obj, std::string_view path, bool required, std::string_view kind);
  bool failed_ = false;
  std::string code_;
  std::string message_;
  std::string field_;
};

// The request body as a JSON object; an empty body is an empty object.
std::optional<Json> ParseObject(const Request& request);

// The resource group that a body names under "resource_group", or the
// account's default group when it names none (an empty object included).
const Json* ChooseGroup(State& state, const Json& body, BodyCheck& check);

// Filters of a list request: the query values of `keys` that are present
// and not empty, in the order given.
std::vector<std::pair<std::string, std::string>> Filters(
    const Request& request, std::initializer_list<std::string_view> keys);
// Whether the dotted path of `rendered` holds `value`; a list on the way
// matches when any of its items does.
bool Matches(const Json& rendered, std::string_view dotted, std::string_view value);

// The items whose record every filter matches, in order.
template <class T>
std::vector<const T*> MatchingAll(const std::vector<T>& items,
                                  const std::vector<std::pair<std::string, std::string>>& filters) {
  std::vector<const T*> picked;
  for (const auto& item : items) {
    const bool keep = std::all_of(filters.begin(), filters.end(), [&](const auto& f) {
      return Matches(RecOf(item), f.first, f.second);
    });
    if (keep) picked.push_back(&item);
  }
  return picked;
}

// The items of a list request that its "resource_group.id" admits (every
// item when the query has none or an empty one), in order.
template <class T>
std::vector<const T*> InQueriedGroup(const Request& request, const std::vector<T>& items) {
  const auto group = FirstValue(request.query, "resource_group.id");
  std::vector<const T*> picked;
  for (const auto& item : items) {
    if (group && !group->empty() && !Matches(RecOf(item), "resource_group.id", *group)) continue;
    picked.push_back(&item);
  }
  return picked;
}

// One page of a list answer: limit (default 50, 1 to 100) and start token
// from the query, "first", "limit", "next" (while items remain),
// "total_count" and the items under `list_key`. `key_of` gives the start
// token of an item, `render` its record.
Response Page(State& state, VpcApi& api, const Request& request, std::string_view path,
              std::string_view list_key, std::size_t count,
              const std::function<std::string(std::size_t)>& key_of,
              const std::function<Json(std::size_t)>& render);

// An address of a subnet for a new network interface; nullopt when the
// subnet is full or has no IPv4 range.
std::optional<std::string> AllocateAddress(Subnet& subnet);
// A public address for a new floating IP.
std::string AllocatePublicAddress(State& state);

// What every handler works with.
struct Ctx {
  VpcApi& api;
  State& s;
};
using Fn = Response (*)(Ctx, const Request&, const Params&);

// Registers handlers on a router, each bound to the same context.
class Routes {
 public:
  Routes(Router& router, Ctx c) : router_(router), c_(c) {}
  void operator()(const char* method, const char* pattern, Fn fn) const {
    const Ctx c = c_;
    router_.Add(method, pattern,
                [c, fn](const Request& r, const Params& p) { return fn(c, r, p); });
  }

 private:
  Router& router_;
  Ctx c_;
};

inline const std::string& Param(const Params& params, std::string_view name) {
  return params.find(name)->second;
}

// A page of the picked items, each one's start token its "id"; `render`
// gives the record shown for an item.
template <class T, class Render>
Response PageById(Ctx c, const Request& request, std::string_view path, std::string_view list_key,
                  const std::vector<const T*>& picked, Render render) {
  return Page(
      c.s, c.api, request, path, list_key, picked.size(),
      [&](std::size_t i) { return TextOf(RecOf(*picked[i]), "id"); },
      [&](std::size_t i) { return Json(render(*picked[i])); });
}

// The same, showing each item's record as stored.
template <class T>
Response PageById(Ctx c, const Request& request, std::string_view path, std::string_view list_key,
                  const std::vector<const T*>& picked) {
  return PageById(c, request, path, list_key, picked, [](const T& item) { return RecOf(item); });
}
Response NotFound(Ctx c, std::string_view what, std::string_view id);
Response BadJson(Ctx c);
Response NameConflict(Ctx c, std::string_view what, std::string_view name);
// Whether an item other than `except` already has the name.
template <class T>
bool NameTaken(const std::vector<T>& items, std::string_view name, const T* except = nullptr) {
  return std::any_of(items.begin(), items.end(), [&](const T& item) {
    return &item != except && TextOf(RecOf(item), "name") == name;
  });
}

// The change of a record whose update body carries only "name": the body,
// the name and its uniqueness among `items` are checked, then the record
// takes the name when the body gives one. The failure answer, or nullopt.
template <class T>
std::optional<Response> Rename(Ctx c, const Request& request, std::vector<T>& items, T& item,
                               std::string_view what) {
  const auto body = ParseObject(request);
  if (!body) return BadJson(c);
  BodyCheck check;
  const auto name = check.Name(*body, "name");
  if (!check.ok()) return check.Error(c.api);
  if (name && NameTaken(items, *name, &item)) return NameConflict(c, what, *name);
  if (name) RecOf(item)["name"] = *name;
  return std::nullopt;
}

template <class T>
void EraseItem(std::vector<T>& items, const T* item) {
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(IndexOf(items, item)));
}

// Records with the references that the API derives from their parts.
Json RenderInstance(const State& state, const Instance& instance);
Json RenderNic(const State& state, const Json& nic);
// The reference by which a floating IP names a network interface.
Json NicTarget(const Json& nic);

// A network interface of any instance.
struct NicSpot {
  Instance* instance = nullptr;
  Json* nic = nullptr;
};
NicSpot FindNic(State& state, std::string_view id);
Json RenderAcl(const State& state, const NetworkAcl& acl);
Json RenderSecurityGroup(const State& state, const SecurityGroup& group);
// The default network ACL and security group of a new VPC; each is added to
// the state and its reference returned.
Json AddDefaultAcl(State& state, const Json& vpc, const Json& group);
Json AddDefaultSecurityGroup(State& state, const Json& vpc, const Json& group);
// A floating IP named by its identifier or its address.
Json* FindFloatingIp(State& state, std::string_view id_or_address);
// Drops what points at a network interface that goes away: floating-IP
// bindings, security-group memberships and its address in the subnet.
void ReleaseNic(State& state, const Json& nic);

struct Cidr {
  std::uint32_t network = 0;
  int prefix = 0;
  std::uint64_t Size() const { return std::uint64_t{1} << (32 - prefix); }
};
std::optional<Cidr> ParseCidr(std::string_view text);
std::string FormatIpv4(std::uint32_t address);

}  // namespace vt::sim
