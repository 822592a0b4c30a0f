// generated from codegen/testdata/operations/sample.json, do not edit
#include "client/sample/delete_things_id_responses.h"

#include <vector>

#include "client/sample/operation_support.h"
#include "models/quorlerror.h"

namespace vt::client::sample {

namespace vm = vt::models;

namespace {

constexpr vm::FieldSpec kDeleteThingsIDNotFoundFields[] = {
    {"Payload", vm::kTypeOf<std::optional<vt::models::Quorlerror>>, vm::Emit::kAlways,
     [](void* r) -> void* { return &static_cast<DeleteThingsIDNotFound*>(r)->Payload; },
     "\"Payload\""},
};

}  // namespace

constinit const vm::RecordSpec kDeleteThingsIDNoContentSpec{
    "DeleteThingsIDNoContent", {}, vm::kCreateRecord<DeleteThingsIDNoContent>, vm::kDestroyRecord<DeleteThingsIDNoContent>};

constinit const vm::RecordSpec kDeleteThingsIDNotFoundSpec{
    "DeleteThingsIDNotFound", kDeleteThingsIDNotFoundFields, vm::kCreateRecord<DeleteThingsIDNotFound>, vm::kDestroyRecord<DeleteThingsIDNotFound>};

std::optional<vt::client::Error> DeleteThingsIDNotFound::readResponse(const vt::platform::http::Response& response) {
  return ReadPayload(response, Payload, EmptyBody::kAllowed, Label::kIgnored);
}

std::string DeleteThingsIDNotFound::Error() const { return Payload ? Payload->Error() : std::string(); }

std::optional<vt::client::Error> DeleteThingsIDReader::Read(const vt::platform::http::Response& response) {
  switch (response.status) {
    case 204: deleteThingsIDNoContent_.emplace();  // a record without fields: the body is not read
      return std::nullopt;
    case 404: return ReadErrorRecord<DeleteThingsIDNotFound>(response);
    default:
      return UndeclaredStatus(response);
  }
}

}  // namespace vt::client::sample
