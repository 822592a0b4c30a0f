// generated from api/records/tiny.json, do not edit
#include "models/shade.h"

#include "models/enum_tables.h"

namespace vt::models {

Validation Shade::Validate(const FormatRegistry&) const {
  if (auto e = validateShadeEnum("", "body", Value)) return std::unexpected(std::move(*e));
  return {};
}

Check Shade::validateShadeEnum(std::string_view path, std::string_view location,
                              const std::string& value) {
  return CheckEnum(path, location, value, ShadeEnum);
}

}  // namespace vt::models
