#pragma once
// The resource manager's records of resource groups.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/error.h"

namespace vt::plugin::api {

using ResourceOrigin = std::string;

struct Linkage {
  std::string ResourceID;              // "resource_id"
  api::ResourceOrigin ResourceOrigin;  // "resource_origin"
  bool operator==(const Linkage&) const = default;
};

// Every key is left out of the written form when empty; missing keys read
// as empty.
struct ResourceGroup {
  std::string ID;                 // "id"
  std::string AccountID;          // "account_id"
  std::string Name;               // "name"
  bool Default = false;           // "default"
  std::string State;              // "state"
  std::string QuotaID;            // "quota_id"
  std::string PaymentMethodID;    // "payment_method_id"
  std::vector<Linkage> Linkages;  // "resource_linkages"
  std::string CreatedAt;          // "created_at", as received
  std::string UpdatedAt;          // "updated_at", as received
  bool operator==(const ResourceGroup&) const = default;
};

struct ResourceGroupUpdateRequest {
  std::string Name;             // "name"
  std::string QuotaID;          // "quota_id"
  std::optional<bool> Default;  // "default"; absent: left out
};

// The filters of a listing, sent as query values.
struct ResourceGroupQuery {
  std::string AccountID;
  bool Default = false;
  std::string ResourceID;
  api::ResourceOrigin ResourceOrigin;

  // The query values in the order above, each only when given.
  std::vector<std::pair<std::string, std::string>> Params() const;
};

// Reads one group; a key of the wrong JSON kind fails. Unknown keys are
// ignored.
platform::Result<ResourceGroup> ResourceGroupFromJSON(const nlohmann::ordered_json& j);

std::string ToJSON(const Linkage& l);
std::string ToJSON(const ResourceGroup& g);
std::string ToJSON(const ResourceGroupUpdateRequest& r);

}  // namespace vt::plugin::api
