// generated from codegen/testdata/operations/sample.json, do not edit
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "client/client.h"
#include "models/quorlerror.h"
#include "models/record.h"
#include "models/validation.h"
#include "platform/http/transport.h"

namespace vt::client::sample {

}  // namespace vt::client::sample


namespace vt::client::sample {

// The answer of DELETE /things/{id} with status 204.
struct DeleteThingsIDNoContent {

  friend bool operator==(const DeleteThingsIDNoContent&, const DeleteThingsIDNoContent&) = default;
};

// Written as JSON it is an object keyed by its field names.
extern const vt::models::RecordSpec kDeleteThingsIDNoContentSpec;

// The error of DELETE /things/{id} with status 404: an error value (see ReadErrorRecord).
struct DeleteThingsIDNotFound {
  // Always present after readResponse; empty for an empty body where
  // that is allowed.
  std::optional<vt::models::Quorlerror> Payload;

  std::optional<vt::client::Error> readResponse(const vt::platform::http::Response& response);
  // The API error record's text, one line per error; empty for an empty body.
  std::string Error() const;

  friend bool operator==(const DeleteThingsIDNotFound&, const DeleteThingsIDNotFound&) = default;
};

// Written as JSON it is an object keyed by its field names.
extern const vt::models::RecordSpec kDeleteThingsIDNotFoundSpec;

// Turns the answer of DELETE /things/{id} into its success record or an error.
class DeleteThingsIDReader final : public vt::client::ResponseReader {
 public:
  using Success = DeleteThingsIDNoContent;

  std::optional<vt::client::Error> Read(const vt::platform::http::Response& response) override;
  // The success record, absent before Read accepted an answer.
  const std::optional<DeleteThingsIDNoContent>& Result() const { return deleteThingsIDNoContent_; }
  std::optional<DeleteThingsIDNoContent> TakeResult() { return std::exchange(deleteThingsIDNoContent_, std::nullopt); }

 private:
  std::optional<DeleteThingsIDNoContent> deleteThingsIDNoContent_;
};

}  // namespace vt::client::sample

namespace vt::models {
template <>
struct RecordTraits<vt::client::sample::DeleteThingsIDNoContent> {
  static constexpr std::string_view kName = "DeleteThingsIDNoContent";
  static constexpr const RecordSpec* kSpec = &vt::client::sample::kDeleteThingsIDNoContentSpec;
};
template <>
struct RecordTraits<vt::client::sample::DeleteThingsIDNotFound> {
  static constexpr std::string_view kName = "DeleteThingsIDNotFound";
  static constexpr const RecordSpec* kSpec = &vt::client::sample::kDeleteThingsIDNotFoundSpec;
};
}  // namespace vt::models
