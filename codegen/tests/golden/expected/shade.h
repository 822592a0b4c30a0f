// generated from api/records/tiny.json, do not edit
#pragma once

#include <string>

#include "models/record.h"
#include "models/validation.h"

namespace vt::models {

struct Shade {
  std::string Value;

  // The text must be one of the allowed values; a failure has an
  // empty field name.
  Validation Validate(const FormatRegistry& formats = DefaultFormats()) const;

  friend bool operator==(const Shade&, const Shade&) = default;

 private:
  static Check validateShadeEnum(std::string_view path, std::string_view location,
                              const std::string& value);
};

}  // namespace vt::models
