// generated from api/records/*.json, do not edit
#include "models/enum_tables.h"

namespace vt::models {

constinit EnumTable<std::int32_t> BoxSizeEnum;
constinit EnumTable<std::string> BoxKindEnum;
constinit EnumTable<std::string> BoxLidColorEnum;
constinit EnumTable<std::string> ShadeEnum;

vt::platform::Result<void> BuildEnumTables() {
  if (auto r = BoxSizeEnum.Load("[1,2]"); !r) return r;
  if (auto r = BoxKindEnum.Load("[\"a\",\"b\"]"); !r) return r;
  if (auto r = BoxLidColorEnum.Load("[\"red\"]"); !r) return r;
  if (auto r = ShadeEnum.Load("[\"dark\",\"light\"]"); !r) return r;
  return {};
}

}  // namespace vt::models
