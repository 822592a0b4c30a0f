#pragma once
// The records of the host's configuration files. Field names are the JSON
// keys under which the host stores them (the quota has key names of its
// own). `Region` is the targeted region of the host configuration, not the
// VPC API's region record.

#include <cstdint>
#include <string>

namespace vt::sdk::stratova::models {

struct Account {
  std::string GUID;
  std::string Name;
  std::string Owner;
  bool operator==(const Account&) const = default;
};

struct Region {
  std::string QVRNID;
  std::string Name;
  bool operator==(const Region&) const = default;
};

struct ResourceGroup {
  std::string GUID;
  std::string Name;
  std::string State;
  bool Default = false;
  std::string QuotaID;
  bool operator==(const ResourceGroup&) const = default;
};

struct PluginRepo {
  std::string Name;
  std::string URL;
  bool operator==(const PluginRepo&) const = default;
};

// Keys: guid (left out when empty), name, memory_limit,
// instance_memory_limit, total_routes, total_services,
// non_basic_services_allowed, app_instance_limit.
struct QuotaFields {
  std::string GUID;
  std::string Name;
  int64_t MemoryLimitInMB = 0;
  int64_t InstanceMemoryLimitInMB = 0;
  int64_t RoutesLimit = 0;
  int64_t ServicesLimit = 0;
  bool NonBasicServicesAllowed = false;
  int64_t AppInstanceLimit = 0;
  bool operator==(const QuotaFields&) const = default;
};

struct OrganizationFields {
  std::string GUID;
  std::string Name;
  QuotaFields QuotaDefinition;
  bool operator==(const OrganizationFields&) const = default;
};

struct SpaceFields {
  std::string GUID;
  std::string Name;
  bool AllowSSH = false;
  bool operator==(const SpaceFields&) const = default;
};

}  // namespace vt::sdk::stratova::models
