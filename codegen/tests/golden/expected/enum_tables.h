// generated from api/records/*.json, do not edit
#pragma once

#include <cstdint>
#include <string>

#include "models/validation.h"
#include "platform/error.h"

namespace vt::models {

extern EnumTable<std::int32_t> BoxSizeEnum;
extern EnumTable<std::string> BoxKindEnum;
extern EnumTable<std::string> BoxLidColorEnum;
extern EnumTable<std::string> ShadeEnum;

// Fills every table from its JSON array literal, one after the other, in
// the order of the description; stops at the first literal that does not
// parse.
vt::platform::Result<void> BuildEnumTables();

}  // namespace vt::models
