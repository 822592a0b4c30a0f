// generated from api/records/tiny.json, do not edit
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "models/record.h"
#include "models/validation.h"

namespace vt::models {

// A reference.
struct Link {
  std::string Href{};
  std::string ID{};

  // No error, or one composite validation error.
  Validation Validate(const FormatRegistry& formats = DefaultFormats()) const;
  // The compact JSON form.
  Result<std::string> MarshalBinary() const;
  // Reads `bytes` into a fresh record and takes it over on success; on
  // failure this record is unchanged.
  Result<void> UnmarshalBinary(std::string_view bytes);

  friend bool operator==(const Link&, const Link&) = default;

 private:
  Check validateHref(const FormatRegistry& formats) const;
  Check validateID(const FormatRegistry& formats) const;
};

extern const RecordSpec kLinkSpec;
template <>
struct RecordTraits<Link> {
  static constexpr std::string_view kName = "Link";
  static constexpr const RecordSpec* kSpec = &kLinkSpec;
};

// A reference with a name, one flat object.
struct NamedLink : Link {
  std::optional<std::string> Name{};

  // No error, or one composite validation error.
  Validation Validate(const FormatRegistry& formats = DefaultFormats()) const;
  // The compact JSON form.
  Result<std::string> MarshalBinary() const;
  // Reads `bytes` into a fresh record and takes it over on success; on
  // failure this record is unchanged.
  Result<void> UnmarshalBinary(std::string_view bytes);
  // One flat object: the keys of the Link first.
  Result<std::string> MarshalJSON() const;
  // Reads the Link part, then this record's own keys; a
  // failure in the first step changes nothing, one in the second keeps
  // the former values of the own keys.
  Result<void> UnmarshalJSON(std::string_view bytes);

  friend bool operator==(const NamedLink&, const NamedLink&) = default;

 private:
  Check validateName(const FormatRegistry& formats) const;
};

extern const RecordSpec kNamedLinkSpec;
template <>
struct RecordTraits<NamedLink> {
  static constexpr std::string_view kName = "NamedLink";
  static constexpr const RecordSpec* kSpec = &kNamedLinkSpec;
};

}  // namespace vt::models
