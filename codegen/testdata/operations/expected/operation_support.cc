// generated from codegen/testdata/operations/sample.json, do not edit
#include "client/sample/operation_support.h"

#include <cstdio>

#include "models/quorlerror.h"
#include "platform/process.h"
#include "platform/text.h"

namespace vt::client::sample {
namespace {

// The media type of the answer in lower case, without parameters; empty
// when the answer does not say.
std::string MediaType(const vt::platform::http::Response& response) {
  const auto header = vt::platform::http::FindHeader(response.headers, "Content-Type");
  if (!header) return {};
  std::string_view v = *header;
  v = v.substr(0, v.find(';'));
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  std::string out;
  out.reserve(v.size());
  for (char c : v) out.push_back(vt::platform::AsciiLower(c));
  return out;
}

// JSON, or nothing said about it.
bool MayBeJSON(const std::string& media_type) {
  if (media_type.empty() || media_type == "application/json") return true;
  constexpr std::string_view kSuffix = "+json";
  return media_type.size() > kSuffix.size() &&
         std::string_view(media_type).substr(media_type.size() - kSuffix.size()) == kSuffix;
}

vt::client::Error InvalidAnswer(const vt::platform::http::Response& response, const std::string& reason) {
  vt::client::Error error(vt::client::ErrorKind::kAPI, "Invalid response from server. Status code: " +
                                                           std::to_string(response.status) + "; " + reason + ".");
  error.StatusCode = response.status;
  return error;
}

template <class T>
vt::models::EnumTable<T> LoadTable(std::string_view literal) {
  vt::models::EnumTable<T> table;
  if (auto loaded = table.Load(literal); !loaded) {
    std::fprintf(stderr, "enumeration table %.*s: %s\n", static_cast<int>(literal.size()), literal.data(),
                 loaded.error().message.c_str());
    vt::platform::Exit(2);
  }
  return table;
}

}  // namespace

std::optional<vt::client::Error> DecodeBody(const vt::platform::http::Response& response,
                                            const vt::models::TypeSpec& type, void* payload, EmptyBody empty,
                                            Label label) {
  if (response.body.empty()) {
    if (empty == EmptyBody::kAllowed) return std::nullopt;
    return InvalidAnswer(response, "empty body where a record was expected");
  }
  const std::string media_type = MediaType(response);
  const bool labelled_json = MayBeJSON(media_type);
  if (!labelled_json && label == Label::kHonoured) {
    return InvalidAnswer(response, "content type \"" + media_type + "\" is not JSON");
  }
  if (auto decoded = vt::models::DecodeValue(response.body, type, payload); !decoded) {
    if (!labelled_json) return InvalidAnswer(response, "content type \"" + media_type + "\" is not JSON");
    return InvalidAnswer(response, decoded.error().message);
  }
  return std::nullopt;
}

vt::client::Error UndeclaredStatus(const vt::platform::http::Response& response) {
  if (!response.body.empty() && (response.status >= 400 || MayBeJSON(MediaType(response)))) {
    vt::models::Quorlerror record{};
    if (vt::models::DecodeInto(response.body, record)) {
      std::string text = record.Error();
      if (!text.empty()) {
        vt::client::Error error(vt::client::ErrorKind::kAPI, std::move(text));
        error.StatusCode = response.status;
        error.detail = vt::client::APIErrorRecord{std::move(record), 0};
        return error;
      }
    }
  }
  return vt::client::Error(vt::client::ServerError{response.status, response.body});
}

void AddQuery(vt::sdk::common::rest::Request& request, std::string_view key,
              const std::optional<std::string>& value) {
  if (value && !value->empty()) request.Query(std::string(key), *value);
}

void AddQuery(vt::sdk::common::rest::Request& request, std::string_view key,
              const std::optional<std::int32_t>& value) {
  if (value) request.Query(std::string(key), std::to_string(*value));
}

void AddVersion(vt::sdk::common::rest::Request& request, const std::string& version) {
  if (!version.empty()) request.Query("version", version);
}

vt::client::Outcome Send(const vt::client::APIClient& api, Verb verb, std::string_view path,
                         const vt::client::RequestBuilder& params, vt::client::ResponseReader& reader) {
  switch (verb) {
    case Verb::kGet:
      return api.GET(path, params, reader);
    case Verb::kPost:
      return api.POST(path, params, reader);
    case Verb::kPut:
      return api.PUT(path, params, reader);
    case Verb::kPatch:
      return api.PATCH(path, params, reader);
    case Verb::kDelete:
      return api.DELETE(path, params, reader);
  }
  return api.GET(path, params, reader);
}

vt::client::Error NoResult() {
  return vt::client::Error(vt::client::ErrorKind::kAPI, "The response was accepted but gave no result.");
}

vt::models::EnumTable<std::string> LoadTextTable(std::string_view literal) { return LoadTable<std::string>(literal); }

vt::models::EnumTable<std::int64_t> LoadNumberTable(std::string_view literal) {
  return LoadTable<std::int64_t>(literal);
}

}  // namespace vt::client::sample
