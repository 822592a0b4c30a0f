// generated from codegen/testdata/operations/sample.json, do not edit
#include "client/sample/get_things_thing_id_parts_responses.h"

#include <vector>

#include "client/sample/operation_support.h"
#include "models/quorlerror.h"

namespace vt::client::sample {

namespace vm = vt::models;

namespace {

constexpr vm::FieldSpec kGetThingsThingIDPartsOKBodyFields[] = {
    {"limit", vm::kTypeOf<std::int64_t>, vm::Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<GetThingsThingIDPartsOKBody*>(r)->Limit; },
     "\"limit\""},
    {"parts", vm::kTypeOf<std::optional<std::vector<std::optional<vt::models::Thing>>>>, vm::Emit::kAlways,
     [](void* r) -> void* { return &static_cast<GetThingsThingIDPartsOKBody*>(r)->Parts; },
     "\"parts\""},
};

constexpr vm::FieldSpec kGetThingsThingIDPartsOKFields[] = {
    {"Payload", vm::kTypeOf<std::optional<GetThingsThingIDPartsOKBody>>, vm::Emit::kAlways,
     [](void* r) -> void* { return &static_cast<GetThingsThingIDPartsOK*>(r)->Payload; },
     "\"Payload\""},
};

constexpr vm::FieldSpec kGetThingsThingIDPartsInternalServerErrorFields[] = {
    {"Payload", vm::kTypeOf<std::optional<vt::models::Quorlerror>>, vm::Emit::kAlways,
     [](void* r) -> void* { return &static_cast<GetThingsThingIDPartsInternalServerError*>(r)->Payload; },
     "\"Payload\""},
};

}  // namespace

constinit const vm::RecordSpec kGetThingsThingIDPartsOKBodySpec{
    "GetThingsThingIDPartsOKBody", kGetThingsThingIDPartsOKBodyFields, vm::kCreateRecord<GetThingsThingIDPartsOKBody>, vm::kDestroyRecord<GetThingsThingIDPartsOKBody>};

vm::Validation GetThingsThingIDPartsOKBody::Validate(const vm::FormatRegistry& formats) const {
  std::vector<vm::ValidationError> failures;
  if (auto e = validateLimit(formats)) failures.push_back(std::move(*e));
  if (auto e = validateParts(formats)) failures.push_back(std::move(*e));
  return vm::Collect(std::move(failures));
}

vm::Result<std::string> GetThingsThingIDPartsOKBody::MarshalBinary() const { return vm::Encode(*this); }

vm::Result<void> GetThingsThingIDPartsOKBody::UnmarshalBinary(std::string_view bytes) {
  auto fresh = vm::Decode<GetThingsThingIDPartsOKBody>(bytes);
  if (!fresh) return std::unexpected(std::move(fresh.error()));
  *this = std::move(*fresh);
  return {};
}

vm::Check GetThingsThingIDPartsOKBody::validateLimit(const vm::FormatRegistry&) const {
  if (Limit == 0) return std::nullopt;
  if (auto e = vm::CheckMinimum("getThingsThingIdPartsOK.limit", "body", Limit, std::int64_t{1})) return e;
  if (auto e = vm::CheckMaximum("getThingsThingIdPartsOK.limit", "body", Limit, std::int64_t{100})) return e;
  return std::nullopt;
}

vm::Check GetThingsThingIDPartsOKBody::validateParts(const vm::FormatRegistry& formats) const {
  if (auto e = vm::CheckRequired("getThingsThingIdPartsOK.parts", "body", Parts.has_value())) return e;
  for (const auto& item : *Parts) {
    if (!item) continue;
    if (auto r = item->Validate(formats); !r) return std::move(r).error();
  }
  return std::nullopt;
}

constinit const vm::RecordSpec kGetThingsThingIDPartsOKSpec{
    "GetThingsThingIDPartsOK", kGetThingsThingIDPartsOKFields, vm::kCreateRecord<GetThingsThingIDPartsOK>, vm::kDestroyRecord<GetThingsThingIDPartsOK>};

std::optional<vt::client::Error> GetThingsThingIDPartsOK::readResponse(const vt::platform::http::Response& response) {
  return ReadPayload(response, Payload, EmptyBody::kRefused);
}

constinit const vm::RecordSpec kGetThingsThingIDPartsInternalServerErrorSpec{
    "GetThingsThingIDPartsInternalServerError", kGetThingsThingIDPartsInternalServerErrorFields, vm::kCreateRecord<GetThingsThingIDPartsInternalServerError>, vm::kDestroyRecord<GetThingsThingIDPartsInternalServerError>};

std::optional<vt::client::Error> GetThingsThingIDPartsInternalServerError::readResponse(const vt::platform::http::Response& response) {
  return ReadPayload(response, Payload, EmptyBody::kAllowed, Label::kIgnored);
}

std::string GetThingsThingIDPartsInternalServerError::Error() const { return Payload ? Payload->Error() : std::string(); }

std::optional<vt::client::Error> GetThingsThingIDPartsReader::Read(const vt::platform::http::Response& response) {
  switch (response.status) {
    case 200: {
      GetThingsThingIDPartsOK record;
      if (auto e = record.readResponse(response)) return e;
      getThingsThingIDPartsOK_ = std::move(record);
      return std::nullopt;
    }
    case 500: return ReadErrorRecord<GetThingsThingIDPartsInternalServerError>(response);
    default:
      return UndeclaredStatus(response);
  }
}

}  // namespace vt::client::sample
