/*
 * Checks request bodies and query values, builds references and error answers, cuts lists into
 * pages and hands out addresses for simulated VPC resources. A handler would parse the body with
 * ParseObject, read its fields through one BodyCheck, and test ok() before using what came back,
 * because a null result means either absent or failed. List answers go through Page, which
 * remembers in the State where each next page starts. That State also holds the counter for public
 * addresses, while each Subnet carries its own host counter. Failures are returned as values:
 * empty optionals, null pointers or error Responses.
 */
#include "vpc_support.h"

#include <algorithm>

namespace vt::sim {
namespace {

// Appended to start tokens while the awkward-token fault is on: every
// character of it must be percent-encoded in a query value.
constexpr std::string_view kAwkwardSuffix = "|+ /&=?%";

// Compares plain ASCII ranges, so the locale has no effect and a negative char is simply not a
// digit; std::isdigit is undefined for such values.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Walks the record one path part per object level. Returns true as soon as one branch ends in a
// string equal to the value.
bool MatchesFrom(const Json& node, const std::vector<std::string_view>& parts, std::size_t i,
                 std::string_view value) {
  // Arrays come before the end-of-path test and use up no part, so a list may stand anywhere, even
  // at the end: path "tags" with value "b" matches {"tags":["a","b"]}. An empty array matches
  // nothing.
  if (node.is_array()) {
    return std::any_of(node.begin(), node.end(),
                       [&](const Json& item) { return MatchesFrom(item, parts, i, value); });
  }
  // Only strings can match at the end of the path; a number or boolean there never equals the
  // query text.
  if (i == parts.size()) return node.is_string() && node.get_ref<const std::string&>() == value;
  if (!node.is_object()) return false;
  const auto it = node.find(std::string(parts[i]));
  return it != node.end() && MatchesFrom(*it, parts, i + 1, value);
}

std::string KindName(const Json& value) {
  if (value.is_string()) return "a string";
  if (value.is_boolean()) return "a boolean";
  if (value.is_number()) return "a number";
  if (value.is_array()) return "an array";
  if (value.is_object()) return "an object";
  return "null";
}

// For "primary_network_interface.subnet" this gives "subnet"; a path without a dot is its own key.
std::string_view LastKey(std::string_view path) {
  const auto dot = path.rfind('.');
  return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

}  // namespace

Response NotFound(Ctx c, std::string_view what, std::string_view id) {
  return c.api.Fail(404, "not_found", std::string(what) + " " + std::string(id) + " was not found.",
                    "id", "parameter");
}

Response BadJson(Ctx c) {
  return c.api.Fail(400, "invalid_request_body", "The request body must be a JSON object.");
}

Response NameConflict(Ctx c, std::string_view what, std::string_view name) {
  return c.api.Fail(400, "validation_unique_failed",
                    std::string(what) + " name \"" + std::string(name) + "\" is already in use.",
                    "name");
}

// The length test must come first, since it keeps the fixed indexes below inside the text. Month
// and day are range-checked separately.
bool IsApiDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (!IsDigit(text[i])) return false;
  }
  const int month = (text[5] - '0') * 10 + (text[6] - '0');
  const int day = (text[8] - '0') * 10 + (text[9] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// The empty test guards front(), which is undefined on an empty view.
bool IsName(std::string_view text) {
  if (text.empty() || text.size() > 63 || !IsLetter(text.front())) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return IsLetter(c) || IsDigit(c) || c == '-' || c == '_'; });
}

// Absent, null and non-string members all give an empty string, so a caller cannot tell them apart
// from a stored "".
std::string TextOf(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return {};
  const auto it = obj.find(std::string(key));
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The pointer leads into obj and is valid only while obj lives and that member stays in place.
const Json* Member(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  const auto it = obj.find(std::string(key));
  return it == obj.end() || it->is_null() ? nullptr : &*it;
}

Json Ref(const Json& rec) {
  Json ref = Json::object();
  for (const char* key : {"crn", "href", "id", "name"}) {
    const auto value = TextOf(rec, key);
    if (!value.empty()) ref[key] = value;
  }
  return ref;
}

// Unlike Ref, both keys are written even when the zone lacks them, then as empty strings.
Json ZoneRef(const Json& zone) {
  return Json{{"href", TextOf(zone, "href")}, {"name", TextOf(zone, "name")}};
}

// The href is built from the id through the state, not read from the group record.
Json GroupRef(const State& state, const Json& group) {
  const auto id = TextOf(group, "id");
  return Json{
      {"href", state.Href("/resource_groups/" + id)}, {"id", id}, {"name", TextOf(group, "name")}};
}

// Shared by the typed readers. obj must be the object that directly holds the last key of the
// path; the full path serves only the error text and field. The result points into obj.
const Json* BodyCheck::Lookup(const Json& obj, std::string_view path, bool required,
                              std::string_view kind) {
  // After a first failure every later read yields null, so several fields can be read in a row and
  // ok() tested once at the end.
  if (failed_) return nullptr;
  const auto key = std::string(LastKey(path));
  const auto it = obj.is_object() ? obj.find(key) : obj.end();
  // An explicit null counts as absent, and so does any member of an obj that is not an object. An
  // optional field then gives null without failing the check.
  if (it == obj.end() || it->is_null()) {
    if (required) {
      Fail(path, "Missing required field: " + std::string(path),
           "validation_required_field_missing");
    }
    return nullptr;
  }
  // kind must be one of these five words; any other would reject every value. For "integer", 5
  // fits but 5.0 does not, because the parser stores it as a floating-point number.
  const bool fits = (kind == "string" && it->is_string()) ||
                    (kind == "integer" && it->is_number_integer()) ||
                    (kind == "boolean" && it->is_boolean()) ||
                    (kind == "object" && it->is_object()) || (kind == "array" && it->is_array());
  if (!fits) {
    Fail(path,
         "The field " + std::string(path) + " must be " +
             (kind == "integer" || kind == "array" || kind == "object" ? "an " : "a ") +
             std::string(kind) + ", not " + KindName(*it) + ".",
         "validation_invalid_type");
    return nullptr;
  }
  return &*it;
}

std::optional<std::string> BodyCheck::Text(const Json& obj, std::string_view path, bool required) {
  const Json* value = Lookup(obj, path, required, "string");
  if (value == nullptr) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::string> BodyCheck::Name(const Json& obj, std::string_view path, bool required) {
  auto name = Text(obj, path, required);
  if (name && !IsName(*name)) {
    Fail(path,
         "The name \"" + *name + "\" is not valid: it must begin with a letter and hold " +
             "only letters, digits, \"-\" and \"_\" (at most 63 characters).",
         "validation_invalid_name");
    return std::nullopt;
  }
  return name;
}

std::optional<std::int64_t> BodyCheck::Int(const Json& obj, std::string_view path, bool required) {
  const Json* value = Lookup(obj, path, required, "integer");
  if (value == nullptr) return std::nullopt;
  // The JSON library keeps non-negative integers as unsigned, so 9223372036854775808 passes the
  // type check but would turn negative when read as int64. It is refused here first.
  if (value->is_number_unsigned() && value->get<std::uint64_t>() > INT64_MAX) {
    Fail(path, "The field " + std::string(path) + " is out of range.");
    return std::nullopt;
  }
  return value->get<std::int64_t>();
}

std::optional<bool> BodyCheck::Bool(const Json& obj, std::string_view path) {
  const Json* value = Lookup(obj, path, false, "boolean");
  if (value == nullptr) return std::nullopt;
  return value->get<bool>();
}

const Json* BodyCheck::Object(const Json& obj, std::string_view path, bool required) {
  return Lookup(obj, path, required, "object");
}

const Json* BodyCheck::Array(const Json& obj, std::string_view path) {
  return Lookup(obj, path, false, "array");
}

// Also called by code outside the class for its own checks, such as ChooseGroup. The first failure
// wins, so the answer names the earliest problem found.
void BodyCheck::Fail(std::string_view path, std::string message, std::string code) {
  if (failed_) return;
  failed_ = true;
  field_ = std::string(path);
  message_ = std::move(message);
  code_ = std::move(code);
}

// Meaningful only once ok() is false; before that, code, message and field are empty.
Response BodyCheck::Error(VpcApi& api) const {
  return api.Fail(400, code_, message_, field_, "field");
}

std::optional<Json> ParseObject(const Request& request) {
  if (request.body.empty()) return Json::object();
  // The false argument turns off exceptions: malformed text comes back as a discarded value and
  // ends as nullopt, as do valid arrays and scalars.
  auto value = Json::parse(request.body, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

// Null always means that the check has failed. The pointer leads into state.resource_groups, so
// adding or removing groups can invalidate it.
const Json* ChooseGroup(State& state, const Json& body, BodyCheck& check) {
  const Json* named = check.Object(body, "resource_group");
  if (!check.ok()) return nullptr;
  if (named != nullptr && (!TextOf(*named, "id").empty() || !TextOf(*named, "name").empty())) {
    // The first identity key present decides alone: an unknown "id" fails even when the "name"
    // beside it would match.
    const Json* group = FindIdentity(state.resource_groups, *named);
    if (group == nullptr) {
      check.Fail("resource_group", "The resource group does not exist in this account.",
                 "resource_group_not_found");
    }
    return group;
  }
  for (const auto& group : state.resource_groups) {
    if (group.value("default", false)) return &group;
  }
  // With no group marked as default, the first one in the list takes that role.
  if (!state.resource_groups.empty()) return &state.resource_groups.front();
  check.Fail("resource_group", "The account has no resource group.", "resource_group_not_found");
  return nullptr;
}

std::vector<std::pair<std::string, std::string>> Filters(
    const Request& request, std::initializer_list<std::string_view> keys) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto key : keys) {
    // An empty value such as "?name=" is dropped, so it restricts nothing instead of matching only
    // empty strings.
    const auto value = FirstValue(request.query, key);
    if (value && !value->empty()) out.emplace_back(std::string(key), *value);
  }
  return out;
}

// Splits the path at its dots: "resource_group.id" gives "resource_group" and, from index 15,
// "id". The parts are views into dotted, so they must not outlive this call.
bool Matches(const Json& rendered, std::string_view dotted, std::string_view value) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = dotted.find('.', start);
    parts.push_back(
        dotted.substr(start, dot == std::string_view::npos ? dotted.npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return MatchesFrom(rendered, parts, 0, value);
}

// key_of and render are called only with indexes below count. Keys should be unique, because a
// start token is the key of the first item on its page.
Response Page(State& state, VpcApi& api, const Request& request, std::string_view path,
              std::string_view list_key, std::size_t count,
              const std::function<std::string(std::size_t)>& key_of,
              const std::function<Json(std::size_t)>& render) {
  std::int64_t limit = kDefaultLimit;
  if (const auto text = FirstValue(request.query, "limit")) {
    const auto value = ParseInt(*text);
    if (!value || *value < 1 || *value > kMaximumLimit) {
      return api.Fail(400, "invalid_limit", "The limit must be a whole number from 1 to 100.",
                      "limit", "parameter");
    }
    limit = *value;
  }
  std::size_t begin = 0;
  if (const auto start = FirstValue(request.query, "start"); start && !start->empty()) {
    std::string token = *start;
    // The suffix is stripped whether or not the fault is on now, so links handed out before it was
    // switched off still work.
    if (token.size() > kAwkwardSuffix.size() && token.ends_with(kAwkwardSuffix)) {
      token.resize(token.size() - kAwkwardSuffix.size());
    }
    // count stands for "not found" until one of the two look-ups below sets a real index.
    begin = count;
    const auto hint = state.page_starts.find(std::string(path) + "\n" + token);
    // The stored index is only a hint, since the list may have changed or been filtered
    // differently. It is used only if it is in range and the item there still has this key;
    // otherwise the scan below searches from the start.
    if (hint != state.page_starts.end() && hint->second < count && key_of(hint->second) == token) {
      begin = hint->second;
    }
    for (std::size_t i = 0; begin == count && i < count; ++i) {
      if (key_of(i) == token) {
        begin = i;
        break;
      }
    }
    if (begin == count) {
      return api.Fail(400, "invalid_start", "The start token does not name a page of this list.",
                      "start", "parameter");
    }
  }
  // With 120 items, limit 50 and begin 50, end is 100, and "next" will name item 100. The last
  // page stops at count and gets no "next".
  const auto end = std::min(count, begin + static_cast<std::size_t>(limit));

  // Links keep the filters of the request; the version is the caller's own.
  std::string query;
  for (const auto& [key, value] : request.query) {
    if (key == "version" || key == "limit" || key == "start") continue;
    query += PercentEncode(key) + "=" + PercentEncode(value) + "&";
  }
  // Comes last, so the query never ends in "&" and "&start=" can be appended directly.
  query += "limit=" + std::to_string(limit);
  const auto href = state.Href(path);

  Json body = Json::object();
  body["first"] = Json{{"href", href + "?" + query}};
  body["limit"] = limit;
  if (end < count) {
    auto token = key_of(end);
    // Bounds the memory used. Dropping the hints breaks no link; it only costs a scan.
    if (state.page_starts.size() >= 100000) state.page_starts.clear();
    // Stored before the suffix is added, because the look-up uses the token with its suffix
    // removed.
    state.page_starts[std::string(path) + "\n" + token] = end;
    if (state.awkward_start_tokens) token += kAwkwardSuffix;
    body["next"] = Json{{"href", href + "?" + query + "&start=" + PercentEncode(token)}};
  }
  body["total_count"] = count;
  Json items = Json::array();
  for (std::size_t i = begin; i < end; ++i) items.push_back(render(i));
  body[std::string(list_key)] = std::move(items);
  return Response::FromJson(200, body);
}

std::optional<Cidr> ParseCidr(std::string_view text) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto prefix = ParseInt(text.substr(slash + 1));
  // The sign is tested on the text itself, so "/+24" is refused whatever ParseInt accepts.
  if (!prefix || *prefix < 8 || *prefix > 30 || text[slash + 1] == '+' || text[slash + 1] == '-') {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  std::size_t pos = 0;
  const auto address = text.substr(0, slash);
  for (int part = 0; part < 4; ++part) {
    std::uint32_t octet = 0;
    std::size_t digits = 0;
    // At most three digits are taken, so a fourth one fails the dot or end test that follows.
    // Leading zeros are read as decimal.
    while (pos < address.size() && IsDigit(address[pos]) && digits < 3) {
      octet = octet * 10 + static_cast<std::uint32_t>(address[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0 || octet > 255) return std::nullopt;
    value = (value << 8) | octet;
    if (part < 3) {
      if (pos >= address.size() || address[pos] != '.') return std::nullopt;
      ++pos;
    }
  }
  if (pos != address.size()) return std::nullopt;
  // A /24 has Size 256, so the mask below is 255 and the last octet must be 0. Prefixes of 8 or
  // more keep Size within 32 bits.
  Cidr cidr{value, static_cast<int>(*prefix)};
  // The range must start at its own boundary (10.0.0.0/24, not 10.0.0.7/24).
  if ((value & static_cast<std::uint32_t>(cidr.Size() - 1)) != 0) return std::nullopt;
  return cidr;
}

std::string FormatIpv4(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::optional<std::string> AllocateAddress(Subnet& subnet) {
  const auto cidr = ParseCidr(TextOf(subnet.rec, "ipv4_cidr_block"));
  // Keeps the last address of the range unassigned: in a /30 of size 4, host 2 is given out, but
  // at next_host 3 the subnet counts as full.
  if (!cidr || subnet.next_host + 1 >= cidr->Size()) return std::nullopt;
  const auto address = FormatIpv4(cidr->network + subnet.next_host);
  ++subnet.next_host;
  // The count shown to clients is kept apart from next_host; it drops by one per address and never
  // below zero, and a record without it is left alone.
  if (const auto it = subnet.rec.find("available_ipv4_address_count");
      it != subnet.rec.end() && it->is_number_integer() && it->get<std::int64_t>() > 0) {
    *it = it->get<std::int64_t>() - 1;
  }
  return address;
}

std::string AllocatePublicAddress(State& state) {
  static constexpr std::string_view kBlocks[] = {"203.0.113.", "198.51.100.", "192.0.2."};
  const auto n = state.next_public_address++;
  const auto block = (n / 250) % 3;
  return std::string(kBlocks[block]) + std::to_string(n % 250 + 2);
}

}  // namespace vt::sim
