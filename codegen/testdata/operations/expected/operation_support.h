// generated from codegen/testdata/operations/sample.json, do not edit
#pragma once
// What every generated operation of this client does the same way: the
// call itself (version stamp, fresh reader, the core's verb), the query
// values, the JSON body, and the reading of an answer by its status. The
// generated code only says which statuses an operation declares and what
// their records hold.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "client/client.h"
#include "models/record.h"
#include "models/validation.h"
#include "platform/http/transport.h"
#include "sdk/common/rest/request.h"

namespace vt::client::sample {

// The API version every request of this client carries as "version".
inline constexpr std::string_view kAPIVersion = "2019-01-01";

// What an empty body of a declared status means.
enum class EmptyBody {
  // A record is expected (the success answers of a GET or DELETE): an empty
  // body is an error, never an empty record passed off as the answer, which
  // would show lost data as an empty list.
  kRefused,
  // The payload stays an empty record: error answers, 204 answers, and the
  // success answers of a create, update or action (POST, PATCH, PUT), which
  // the server has applied whatever body it sends.
  kAllowed,
};

// What the Content-Type of a declared status decides.
enum class Label {
  // A body labelled as something other than JSON is refused (success
  // answers).
  kHonoured,
  // The body is read whatever its label (error answers: their API error
  // record is the most useful text, however a proxy or server labels it).
  kIgnored,
};

// Reads the body of a declared status into `payload`, a fresh value of
// `type`. With Label::kHonoured a body is decoded only when it is labelled
// as JSON or not labelled at all; with Label::kIgnored a body that decodes
// is taken whatever its label. The decoder's failure fails the call.
std::optional<vt::client::Error> DecodeBody(const vt::platform::http::Response& response,
                                            const vt::models::TypeSpec& type, void* payload, EmptyBody empty,
                                            Label label = Label::kHonoured);

template <class T>
std::optional<vt::client::Error> ReadPayload(const vt::platform::http::Response& response,
                                             std::optional<T>& payload, EmptyBody empty,
                                             Label label = Label::kHonoured) {
  T fresh{};
  if (auto e = DecodeBody(response, *vt::models::kTypeOf<T>, &fresh, empty, label)) return e;
  payload = std::move(fresh);
  return std::nullopt;
}

// The error value of a declared error status: the text and, in `detail`,
// the API error record of the status' record.
template <class R>
std::optional<vt::client::Error> ReadErrorRecord(const vt::platform::http::Response& response) {
  R record;
  if (auto e = record.readResponse(response)) return e;
  vt::client::Error error(vt::client::ErrorKind::kAPI, record.Error());
  error.StatusCode = response.status;
  error.detail = vt::client::APIErrorRecord{std::move(record.Payload), response.status};
  return error;
}

// The error of an answer whose status the operation does not declare
// (undeclared success statuses included): the API error record when the
// body is one with a text (for an error status whatever its label, for
// others when labelled as JSON or not at all), else a ServerError with the
// status and the raw body.
vt::client::Error UndeclaredStatus(const vt::platform::http::Response& response);

// An optional query value: a text when present and not empty, a number when
// present (0 included).
void AddQuery(vt::sdk::common::rest::Request& request, std::string_view key,
              const std::optional<std::string>& value);
void AddQuery(vt::sdk::common::rest::Request& request, std::string_view key,
              const std::optional<std::int32_t>& value);
// The version, when not empty.
void AddVersion(vt::sdk::common::rest::Request& request, const std::string& version);

// Attaches `body` as the JSON body; a copy is kept, so the request can be
// built again (the retry after a renewed token sends the same bytes).
template <class B>
void AttachBody(vt::sdk::common::rest::Request& request, const B& body) {
  request.JsonBody([body]() -> std::expected<std::string, std::string> {
    auto text = vt::models::Encode(body);
    if (!text) return std::unexpected(text.error().message);
    return std::move(*text);
  });
}

// Lets the core use a parameter record, which stays a plain aggregate.
template <class P>
class ParamsBuilder final : public vt::client::RequestBuilder {
 public:
  explicit ParamsBuilder(const P& params) : params_(params) {}
  std::string PopulatePath(std::string_view url) const override { return params_.PopulatePath(url); }
  void PopulateRequest(vt::sdk::common::rest::Request& request) const override { params_.PopulateRequest(request); }

 private:
  const P& params_;
};

enum class Verb { kGet, kPost, kPut, kPatch, kDelete };

vt::client::Outcome Send(const vt::client::APIClient& api, Verb verb, std::string_view path,
                         const vt::client::RequestBuilder& params, vt::client::ResponseReader& reader);

// The error for a reader that accepted an answer without keeping a record;
// no generated reader does that.
vt::client::Error NoResult();

// One operation: stamps the API version into the caller's record, sends it
// with a new reader and gives the reader's success record, or the error of
// the core or of the reader, unchanged.
template <class Reader, class Params>
std::expected<typename Reader::Success, vt::client::Error> Call(const vt::client::APIClient& api, Verb verb,
                                                                std::string_view path, Params& params) {
  params.Version = std::string(kAPIVersion);
  Reader reader;
  const ParamsBuilder<Params> builder(params);
  vt::client::Outcome outcome = Send(api, verb, path, builder, reader);
  if (outcome.error) return std::unexpected(std::move(*outcome.error));
  auto result = reader.TakeResult();
  if (!result) return std::unexpected(NoResult());
  return std::move(*result);
}

// The allowed values of an enumerated field from their JSON array literal;
// a literal that does not read is a fault of this program and ends it.
vt::models::EnumTable<std::string> LoadTextTable(std::string_view literal);
vt::models::EnumTable<std::int64_t> LoadNumberTable(std::string_view literal);

}  // namespace vt::client::sample
