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

struct TagsItems0 {
  std::string ID{};

  // No error, or one composite validation error.
  vt::models::Validation Validate(
      const vt::models::FormatRegistry& formats = vt::models::DefaultFormats()) const;
  // The compact JSON form.
  vt::models::Result<std::string> MarshalBinary() const;
  // Reads `bytes` into a fresh record and takes it over on success; on
  // failure this record is unchanged.
  vt::models::Result<void> UnmarshalBinary(std::string_view bytes);

  friend bool operator==(const TagsItems0&, const TagsItems0&) = default;

 private:
  vt::models::Check validateID(const vt::models::FormatRegistry& formats) const;
};

extern const vt::models::RecordSpec kTagsItems0Spec;

struct PostThingsParamsBodyZone {
  std::string Name{};

  // No error, or one composite validation error.
  vt::models::Validation Validate(
      const vt::models::FormatRegistry& formats = vt::models::DefaultFormats()) const;
  // The compact JSON form.
  vt::models::Result<std::string> MarshalBinary() const;
  // Reads `bytes` into a fresh record and takes it over on success; on
  // failure this record is unchanged.
  vt::models::Result<void> UnmarshalBinary(std::string_view bytes);

  friend bool operator==(const PostThingsParamsBodyZone&, const PostThingsParamsBodyZone&) = default;

 private:
  vt::models::Check validateName(const vt::models::FormatRegistry& formats) const;
};

extern const vt::models::RecordSpec kPostThingsParamsBodyZoneSpec;

struct PostThingsBody {
  std::optional<std::string> Kind{};
  std::int64_t Size{};
  std::optional<std::vector<std::optional<TagsItems0>>> Tags{};
  std::optional<PostThingsParamsBodyZone> Zone{};

  // No error, or one composite validation error.
  vt::models::Validation Validate(
      const vt::models::FormatRegistry& formats = vt::models::DefaultFormats()) const;
  // The compact JSON form.
  vt::models::Result<std::string> MarshalBinary() const;
  // Reads `bytes` into a fresh record and takes it over on success; on
  // failure this record is unchanged.
  vt::models::Result<void> UnmarshalBinary(std::string_view bytes);

  friend bool operator==(const PostThingsBody&, const PostThingsBody&) = default;

 private:
  vt::models::Check validateKind(const vt::models::FormatRegistry& formats) const;
  vt::models::Check validateSize(const vt::models::FormatRegistry& formats) const;
  vt::models::Check validateTags(const vt::models::FormatRegistry& formats) const;
  vt::models::Check validateZone(const vt::models::FormatRegistry& formats) const;
};

extern const vt::models::RecordSpec kPostThingsBodySpec;

}  // namespace vt::client::sample

namespace vt::models {
template <>
struct RecordTraits<vt::client::sample::TagsItems0> {
  static constexpr std::string_view kName = "TagsItems0";
  static constexpr const RecordSpec* kSpec = &vt::client::sample::kTagsItems0Spec;
};
template <>
struct RecordTraits<vt::client::sample::PostThingsParamsBodyZone> {
  static constexpr std::string_view kName = "PostThingsParamsBodyZone";
  static constexpr const RecordSpec* kSpec = &vt::client::sample::kPostThingsParamsBodyZoneSpec;
};
template <>
struct RecordTraits<vt::client::sample::PostThingsBody> {
  static constexpr std::string_view kName = "PostThingsBody";
  static constexpr const RecordSpec* kSpec = &vt::client::sample::kPostThingsBodySpec;
};
}  // namespace vt::models

namespace vt::client::sample {

// The answer of POST /things with status 201.
struct PostThingsCreated {
  // The answer's "Location" header, empty when there is none.
  std::string Location;
  // Always present after readResponse; empty for an empty body where
  // that is allowed.
  std::optional<vt::models::Thing> Payload;

  std::optional<vt::client::Error> readResponse(const vt::platform::http::Response& response);

  friend bool operator==(const PostThingsCreated&, const PostThingsCreated&) = default;
};

// Written as JSON it is an object keyed by its field names.
extern const vt::models::RecordSpec kPostThingsCreatedSpec;

// The error of POST /things with status 400: an error value (see ReadErrorRecord).
struct PostThingsBadRequest {
  // Always present after readResponse; empty for an empty body where
  // that is allowed.
  std::optional<vt::models::Quorlerror> Payload;

  std::optional<vt::client::Error> readResponse(const vt::platform::http::Response& response);
  // The API error record's text, one line per error; empty for an empty body.
  std::string Error() const;

  friend bool operator==(const PostThingsBadRequest&, const PostThingsBadRequest&) = default;
};

// Written as JSON it is an object keyed by its field names.
extern const vt::models::RecordSpec kPostThingsBadRequestSpec;

// The error of POST /things with status 504: an error value (see ReadErrorRecord).
struct PostThingsGatewayTimeout {
  // Always present after readResponse; empty for an empty body where
  // that is allowed.
  std::optional<vt::models::Quorlerror> Payload;

  std::optional<vt::client::Error> readResponse(const vt::platform::http::Response& response);
  // The API error record's text, one line per error; empty for an empty body.
  std::string Error() const;

  friend bool operator==(const PostThingsGatewayTimeout&, const PostThingsGatewayTimeout&) = default;
};

// Written as JSON it is an object keyed by its field names.
extern const vt::models::RecordSpec kPostThingsGatewayTimeoutSpec;

// Turns the answer of POST /things into its success record or an error.
class PostThingsReader final : public vt::client::ResponseReader {
 public:
  using Success = PostThingsCreated;

  std::optional<vt::client::Error> Read(const vt::platform::http::Response& response) override;
  // The success record, absent before Read accepted an answer.
  const std::optional<PostThingsCreated>& Result() const { return postThingsCreated_; }
  std::optional<PostThingsCreated> TakeResult() { return std::exchange(postThingsCreated_, std::nullopt); }

 private:
  std::optional<PostThingsCreated> postThingsCreated_;
};

}  // namespace vt::client::sample

namespace vt::models {
template <>
struct RecordTraits<vt::client::sample::PostThingsCreated> {
  static constexpr std::string_view kName = "PostThingsCreated";
  static constexpr const RecordSpec* kSpec = &vt::client::sample::kPostThingsCreatedSpec;
};
template <>
struct RecordTraits<vt::client::sample::PostThingsBadRequest> {
  static constexpr std::string_view kName = "PostThingsBadRequest";
  static constexpr const RecordSpec* kSpec = &vt::client::sample::kPostThingsBadRequestSpec;
};
template <>
struct RecordTraits<vt::client::sample::PostThingsGatewayTimeout> {
  static constexpr std::string_view kName = "PostThingsGatewayTimeout";
  static constexpr const RecordSpec* kSpec = &vt::client::sample::kPostThingsGatewayTimeoutSpec;
};
}  // namespace vt::models
