// generated from codegen/testdata/operations/sample.json, do not edit
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/client.h"
#include "models/quorlerror.h"
#include "models/record.h"
#include "models/thing.h"
#include "models/validation.h"
#include "platform/http/transport.h"

namespace vt::client::sample {

struct GetThingsThingIDPartsOKBody {
  std::int64_t Limit{};
  std::optional<std::vector<std::optional<vt::models::Thing>>> Parts{};

  // No error, or one composite validation error.
  vt::models::Validation Validate(
      const vt::models::FormatRegistry& formats = vt::models::DefaultFormats()) const;
  // The compact JSON form.
  vt::models::Result<std::string> MarshalBinary() const;
  // Reads `bytes` into a fresh record and takes it over on success; on
  // failure this record is unchanged.
  vt::models::Result<void> UnmarshalBinary(std::string_view bytes);

  friend bool operator==(const GetThingsThingIDPartsOKBody&, const GetThingsThingIDPartsOKBody&) = default;

 private:
  vt::models::Check validateLimit(const vt::models::FormatRegistry& formats) const;
  vt::models::Check validateParts(const vt::models::FormatRegistry& formats) const;
};

extern const vt::models::RecordSpec kGetThingsThingIDPartsOKBodySpec;

}  // namespace vt::client::sample

namespace vt::models {
template <>
struct RecordTraits<vt::client::sample::GetThingsThingIDPartsOKBody> {
  static constexpr std::string_view kName = "GetThingsThingIDPartsOKBody";
  static constexpr const RecordSpec* kSpec = &vt::client::sample::kGetThingsThingIDPartsOKBodySpec;
};
}  // namespace vt::models

namespace vt::client::sample {

// The answer of GET /things/{thing_id}/parts with status 200.
struct GetThingsThingIDPartsOK {
  // Always present after readResponse; empty for an empty body where
  // that is allowed.
  std::optional<GetThingsThingIDPartsOKBody> Payload;

  std::optional<vt::client::Error> readResponse(const vt::platform::http::Response& response);

  friend bool operator==(const GetThingsThingIDPartsOK&, const GetThingsThingIDPartsOK&) = default;
};

// Written as JSON it is an object keyed by its field names.
extern const vt::models::RecordSpec kGetThingsThingIDPartsOKSpec;

// The error of GET /things/{thing_id}/parts with status 500: an error value (see ReadErrorRecord).
struct GetThingsThingIDPartsInternalServerError {
  // Always present after readResponse; empty for an empty body where
  // that is allowed.
  std::optional<vt::models::Quorlerror> Payload;

  std::optional<vt::client::Error> readResponse(const vt::platform::http::Response& response);
  // The API error record's text, one line per error; empty for an empty body.
  std::string Error() const;

  friend bool operator==(const GetThingsThingIDPartsInternalServerError&, const GetThingsThingIDPartsInternalServerError&) = default;
};

// Written as JSON it is an object keyed by its field names.
extern const vt::models::RecordSpec kGetThingsThingIDPartsInternalServerErrorSpec;

// Turns the answer of GET /things/{thing_id}/parts into its success record or an error.
class GetThingsThingIDPartsReader final : public vt::client::ResponseReader {
 public:
  using Success = GetThingsThingIDPartsOK;

  std::optional<vt::client::Error> Read(const vt::platform::http::Response& response) override;
  // The success record, absent before Read accepted an answer.
  const std::optional<GetThingsThingIDPartsOK>& Result() const { return getThingsThingIDPartsOK_; }
  std::optional<GetThingsThingIDPartsOK> TakeResult() { return std::exchange(getThingsThingIDPartsOK_, std::nullopt); }

 private:
  std::optional<GetThingsThingIDPartsOK> getThingsThingIDPartsOK_;
};

}  // namespace vt::client::sample

namespace vt::models {
template <>
struct RecordTraits<vt::client::sample::GetThingsThingIDPartsOK> {
  static constexpr std::string_view kName = "GetThingsThingIDPartsOK";
  static constexpr const RecordSpec* kSpec = &vt::client::sample::kGetThingsThingIDPartsOKSpec;
};
template <>
struct RecordTraits<vt::client::sample::GetThingsThingIDPartsInternalServerError> {
  static constexpr std::string_view kName = "GetThingsThingIDPartsInternalServerError";
  static constexpr const RecordSpec* kSpec = &vt::client::sample::kGetThingsThingIDPartsInternalServerErrorSpec;
};
}  // namespace vt::models
