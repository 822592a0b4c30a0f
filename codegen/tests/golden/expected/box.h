// generated from api/records/tiny.json, do not edit
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/link.h"
#include "models/record.h"
#include "models/validation.h"

namespace vt::models {

struct BoxLid {
  std::string Color{};

  // No error, or one composite validation error.
  Validation Validate(const FormatRegistry& formats = DefaultFormats()) const;
  // The compact JSON form.
  Result<std::string> MarshalBinary() const;
  // Reads `bytes` into a fresh record and takes it over on success; on
  // failure this record is unchanged.
  Result<void> UnmarshalBinary(std::string_view bytes);

  friend bool operator==(const BoxLid&, const BoxLid&) = default;

 private:
  Check validateColor(const FormatRegistry& formats) const;
  static Check validateColorEnum(std::string_view path, std::string_view location,
                          const std::string& value);
};

extern const RecordSpec kBoxLidSpec;
template <>
struct RecordTraits<BoxLid> {
  static constexpr std::string_view kName = "BoxLid";
  static constexpr const RecordSpec* kSpec = &kBoxLidSpec;
};

// Every kind of field.
struct Box {
  DateTime At{};
  std::int32_t Size{};
  std::optional<std::int64_t> Weight{};
  double Ratio{};
  bool On{};
  Bytes Data{};
  std::optional<RawJSON> Any{};
  std::optional<std::map<std::string, std::string>> Tags{};
  // What the box holds.
  std::string Kind{};
  std::optional<std::vector<std::optional<NamedLink>>> Links{};
  std::optional<Link> Main{};
  std::optional<BoxLid> Lid{};

  // No error, or one composite validation error.
  Validation Validate(const FormatRegistry& formats = DefaultFormats()) const;
  // The compact JSON form.
  Result<std::string> MarshalBinary() const;
  // Reads `bytes` into a fresh record and takes it over on success; on
  // failure this record is unchanged.
  Result<void> UnmarshalBinary(std::string_view bytes);
  // The error text.
  std::string Error() const;

  friend bool operator==(const Box&, const Box&) = default;

 private:
  Check validateAt(const FormatRegistry& formats) const;
  Check validateSize(const FormatRegistry& formats) const;
  Check validateWeight(const FormatRegistry& formats) const;
  Check validateRatio(const FormatRegistry& formats) const;
  Check validateKind(const FormatRegistry& formats) const;
  Check validateLinks(const FormatRegistry& formats) const;
  Check validateMain(const FormatRegistry& formats) const;
  Check validateLid(const FormatRegistry& formats) const;
  static Check validateSizeEnum(std::string_view path, std::string_view location,
                          std::int32_t value);
  static Check validateKindEnum(std::string_view path, std::string_view location,
                          const std::string& value);
};

extern const RecordSpec kBoxSpec;
template <>
struct RecordTraits<Box> {
  static constexpr std::string_view kName = "Box";
  static constexpr const RecordSpec* kSpec = &kBoxSpec;
};

}  // namespace vt::models
