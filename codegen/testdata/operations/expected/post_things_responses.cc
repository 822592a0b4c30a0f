// generated from codegen/testdata/operations/sample.json, do not edit
#include "client/sample/post_things_responses.h"

#include <vector>

#include "client/sample/operation_support.h"
#include "models/quorlerror.h"

namespace vt::client::sample {

namespace vm = vt::models;

namespace {

constexpr vm::FieldSpec kTagsItems0Fields[] = {
    {"id", vm::kTypeOf<std::string>, vm::Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<TagsItems0*>(r)->ID; },
     "\"id\""},
};

constexpr vm::FieldSpec kPostThingsParamsBodyZoneFields[] = {
    {"name", vm::kTypeOf<std::string>, vm::Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<PostThingsParamsBodyZone*>(r)->Name; },
     "\"name\""},
};

constexpr vm::FieldSpec kPostThingsBodyFields[] = {
    {"kind", vm::kTypeOf<std::optional<std::string>>, vm::Emit::kWhenPresent,
     [](void* r) -> void* { return &static_cast<PostThingsBody*>(r)->Kind; },
     "\"kind\""},
    {"size", vm::kTypeOf<std::int64_t>, vm::Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<PostThingsBody*>(r)->Size; },
     "\"size\""},
    {"tags", vm::kTypeOf<std::optional<std::vector<std::optional<TagsItems0>>>>, vm::Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<PostThingsBody*>(r)->Tags; },
     "\"tags\""},
    {"zone", vm::kTypeOf<std::optional<PostThingsParamsBodyZone>>, vm::Emit::kAlways,
     [](void* r) -> void* { return &static_cast<PostThingsBody*>(r)->Zone; },
     "\"zone\""},
};

// The allowed values of PostThingsBody.kind, built once on first use.
const vm::EnumTable<std::string>& PostThingsBodyKindEnum() {
  static const vm::EnumTable<std::string> table = LoadTextTable("[\"big\",\"small\"]");
  return table;
}

// The allowed values of PostThingsBody.size, built once on first use.
const vm::EnumTable<std::int64_t>& PostThingsBodySizeEnum() {
  static const vm::EnumTable<std::int64_t> table = LoadNumberTable("[1,2]");
  return table;
}

constexpr vm::FieldSpec kPostThingsCreatedFields[] = {
    {"Location", vm::kTypeOf<std::string>, vm::Emit::kAlways,
     [](void* r) -> void* { return &static_cast<PostThingsCreated*>(r)->Location; },
     "\"Location\""},
    {"Payload", vm::kTypeOf<std::optional<vt::models::Thing>>, vm::Emit::kAlways,
     [](void* r) -> void* { return &static_cast<PostThingsCreated*>(r)->Payload; },
     "\"Payload\""},
};

constexpr vm::FieldSpec kPostThingsBadRequestFields[] = {
    {"Payload", vm::kTypeOf<std::optional<vt::models::Quorlerror>>, vm::Emit::kAlways,
     [](void* r) -> void* { return &static_cast<PostThingsBadRequest*>(r)->Payload; },
     "\"Payload\""},
};

constexpr vm::FieldSpec kPostThingsGatewayTimeoutFields[] = {
    {"Payload", vm::kTypeOf<std::optional<vt::models::Quorlerror>>, vm::Emit::kAlways,
     [](void* r) -> void* { return &static_cast<PostThingsGatewayTimeout*>(r)->Payload; },
     "\"Payload\""},
};

}  // namespace

constinit const vm::RecordSpec kTagsItems0Spec{
    "TagsItems0", kTagsItems0Fields, vm::kCreateRecord<TagsItems0>, vm::kDestroyRecord<TagsItems0>};

vm::Validation TagsItems0::Validate(const vm::FormatRegistry& formats) const {
  std::vector<vm::ValidationError> failures;
  if (auto e = validateID(formats)) failures.push_back(std::move(*e));
  return vm::Collect(std::move(failures));
}

vm::Result<std::string> TagsItems0::MarshalBinary() const { return vm::Encode(*this); }

vm::Result<void> TagsItems0::UnmarshalBinary(std::string_view bytes) {
  auto fresh = vm::Decode<TagsItems0>(bytes);
  if (!fresh) return std::unexpected(std::move(fresh.error()));
  *this = std::move(*fresh);
  return {};
}

vm::Check TagsItems0::validateID(const vm::FormatRegistry& formats) const {
  if (ID.empty()) return std::nullopt;
  if (auto e = vm::CheckFormat("id", "body", "uuid", ID, formats)) return e;
  return std::nullopt;
}

constinit const vm::RecordSpec kPostThingsParamsBodyZoneSpec{
    "PostThingsParamsBodyZone", kPostThingsParamsBodyZoneFields, vm::kCreateRecord<PostThingsParamsBodyZone>, vm::kDestroyRecord<PostThingsParamsBodyZone>};

vm::Validation PostThingsParamsBodyZone::Validate(const vm::FormatRegistry& formats) const {
  std::vector<vm::ValidationError> failures;
  if (auto e = validateName(formats)) failures.push_back(std::move(*e));
  return vm::Collect(std::move(failures));
}

vm::Result<std::string> PostThingsParamsBodyZone::MarshalBinary() const { return vm::Encode(*this); }

vm::Result<void> PostThingsParamsBodyZone::UnmarshalBinary(std::string_view bytes) {
  auto fresh = vm::Decode<PostThingsParamsBodyZone>(bytes);
  if (!fresh) return std::unexpected(std::move(fresh.error()));
  *this = std::move(*fresh);
  return {};
}

vm::Check PostThingsParamsBodyZone::validateName(const vm::FormatRegistry&) const {
  if (Name.empty()) return std::nullopt;
  if (auto e = vm::CheckPattern("body.zone.name", "body", Name,
                                "^[A-Za-z][-A-Za-z0-9_]*$")) {
    return e;
  }
  return std::nullopt;
}

constinit const vm::RecordSpec kPostThingsBodySpec{
    "PostThingsBody", kPostThingsBodyFields, vm::kCreateRecord<PostThingsBody>, vm::kDestroyRecord<PostThingsBody>};

vm::Validation PostThingsBody::Validate(const vm::FormatRegistry& formats) const {
  std::vector<vm::ValidationError> failures;
  if (auto e = validateKind(formats)) failures.push_back(std::move(*e));
  if (auto e = validateSize(formats)) failures.push_back(std::move(*e));
  if (auto e = validateTags(formats)) failures.push_back(std::move(*e));
  if (auto e = validateZone(formats)) failures.push_back(std::move(*e));
  return vm::Collect(std::move(failures));
}

vm::Result<std::string> PostThingsBody::MarshalBinary() const { return vm::Encode(*this); }

vm::Result<void> PostThingsBody::UnmarshalBinary(std::string_view bytes) {
  auto fresh = vm::Decode<PostThingsBody>(bytes);
  if (!fresh) return std::unexpected(std::move(fresh.error()));
  *this = std::move(*fresh);
  return {};
}

vm::Check PostThingsBody::validateKind(const vm::FormatRegistry&) const {
  if (!Kind.has_value()) return std::nullopt;
  if (auto e = vm::CheckEnum("body.kind", "body", (*Kind), PostThingsBodyKindEnum())) return e;
  return std::nullopt;
}

vm::Check PostThingsBody::validateSize(const vm::FormatRegistry&) const {
  if (Size == 0) return std::nullopt;
  if (auto e = vm::CheckEnum("body.size", "body", Size, PostThingsBodySizeEnum())) return e;
  return std::nullopt;
}

vm::Check PostThingsBody::validateTags(const vm::FormatRegistry& formats) const {
  if (!Tags.has_value()) return std::nullopt;
  for (const auto& item : *Tags) {
    if (!item) continue;
    if (auto r = item->Validate(formats); !r) return std::move(r).error();
  }
  return std::nullopt;
}

vm::Check PostThingsBody::validateZone(const vm::FormatRegistry& formats) const {
  if (auto e = vm::CheckRequired("body.zone", "body", Zone.has_value())) return e;
  if (auto r = Zone->Validate(formats); !r) return std::move(r).error();
  return std::nullopt;
}

constinit const vm::RecordSpec kPostThingsCreatedSpec{
    "PostThingsCreated", kPostThingsCreatedFields, vm::kCreateRecord<PostThingsCreated>, vm::kDestroyRecord<PostThingsCreated>};

std::optional<vt::client::Error> PostThingsCreated::readResponse(const vt::platform::http::Response& response) {
  Location = std::string(vt::platform::http::FindHeader(response.headers, "Location").value_or(""));
  return ReadPayload(response, Payload, EmptyBody::kAllowed);
}

constinit const vm::RecordSpec kPostThingsBadRequestSpec{
    "PostThingsBadRequest", kPostThingsBadRequestFields, vm::kCreateRecord<PostThingsBadRequest>, vm::kDestroyRecord<PostThingsBadRequest>};

std::optional<vt::client::Error> PostThingsBadRequest::readResponse(const vt::platform::http::Response& response) {
  return ReadPayload(response, Payload, EmptyBody::kAllowed, Label::kIgnored);
}

std::string PostThingsBadRequest::Error() const { return Payload ? Payload->Error() : std::string(); }

constinit const vm::RecordSpec kPostThingsGatewayTimeoutSpec{
    "PostThingsGatewayTimeout", kPostThingsGatewayTimeoutFields, vm::kCreateRecord<PostThingsGatewayTimeout>, vm::kDestroyRecord<PostThingsGatewayTimeout>};

std::optional<vt::client::Error> PostThingsGatewayTimeout::readResponse(const vt::platform::http::Response& response) {
  return ReadPayload(response, Payload, EmptyBody::kAllowed, Label::kIgnored);
}

std::string PostThingsGatewayTimeout::Error() const { return Payload ? Payload->Error() : std::string(); }

std::optional<vt::client::Error> PostThingsReader::Read(const vt::platform::http::Response& response) {
  switch (response.status) {
    case 201: {
      PostThingsCreated record;
      if (auto e = record.readResponse(response)) return e;
      postThingsCreated_ = std::move(record);
      return std::nullopt;
    }
    case 400: return ReadErrorRecord<PostThingsBadRequest>(response);
    case 504: return ReadErrorRecord<PostThingsGatewayTimeout>(response);
    default:
      return UndeclaredStatus(response);
  }
}

}  // namespace vt::client::sample
