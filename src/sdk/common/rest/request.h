#pragma once
// REST requests put together piece by piece (method, URL, headers, query
// values, form fields, files, a body) and built into one HTTP request.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http/transport.h"

namespace vt::sdk::common::rest {

// Header names in canonical form mapped to their values in order.
using HeaderMap = std::map<std::string, std::vector<std::string>>;
// Names mapped to their values in order (query values, form fields).
using Values = std::map<std::string, std::vector<std::string>>;

// "content-type" -> "Content-Type"; a name holding a character that header
// names cannot hold is returned unchanged.
std::string CanonicalHeaderKey(std::string_view name);

// The url-encoded form: name=value pairs joined by "&", names in byte
// order, letters, digits and "-_.~" kept, blank as "+", every other byte
// as %XX.
std::string EncodeValues(const Values& values);
// The values of a query (the text after "?"), decoded; pairs that cannot be
// read are dropped.
Values ParseQuery(std::string_view query);
std::string QueryEscape(std::string_view s);

// A source of bytes: a file's content or a streamed body.
class Reader {
 public:
  virtual ~Reader() = default;
  // The remaining bytes, read whole, or the read error's text.
  virtual std::expected<std::string, std::string> ReadAll() = 0;
  // Whether the reader holds something that must be closed.
  virtual bool Closable() const { return false; }
  virtual void Close() {}
};

// A reader over bytes held in memory.
class StringReader final : public Reader {
 public:
  explicit StringReader(std::string data) : data_(std::move(data)) {}
  std::expected<std::string, std::string> ReadAll() override { return std::exchange(data_, {}); }

 private:
  std::string data_;
};

// One file part of a multipart body.
struct File {
  std::string Name;                 // the file name written into the part header
  std::shared_ptr<Reader> Content;  // closed after use when closable
  std::string Type;                 // empty: application/octet-stream
};

// Writes a record as compact JSON text, or gives the writer's error text.
using JsonEncoder = std::function<std::expected<std::string, std::string>()>;

// A failure to build a request: its text is the whole message.
struct BuildError {
  std::string message;
};

class Request {
 public:
  Request(std::string method, std::string raw_url)
      : method_(std::move(method)), raw_url_(std::move(raw_url)) {}

  Request& Method(std::string method);
  Request& Add(std::string_view name, std::string value);
  Request& Set(std::string_view name, std::string value);
  Request& Query(std::string name, std::string value);
  Request& Field(std::string name, std::string value);
  Request& File(std::string field_name, rest::File file);
  // Bytes or text, sent as they are.
  Request& Body(std::string bytes);
  // A streamed body, read when the request is built.
  Request& Body(std::shared_ptr<Reader> reader);
  // A record, written as compact JSON each time the request is built.
  Request& JsonBody(JsonEncoder encoder);
  // A JSON document, written compactly by this program's writer.
  Request& JsonBody(const nlohmann::ordered_json& document);

  // The HTTP request: URL with the merged query, body by the first rule
  // that applies (files: multipart; form fields: url-encoded; else the body
  // value), then every header. May set "Content-Type" on this request.
  std::expected<platform::http::Request, BuildError> Build();

  const std::string& method() const { return method_; }
  const std::string& raw_url() const { return raw_url_; }
  const HeaderMap& header() const { return header_; }
  const Values& query_params() const { return query_params_; }
  const Values& form_params() const { return form_params_; }

  // Exposed for tests of the parts.
  std::expected<std::string, BuildError> BuildURL() const;

 private:
  using BodyValue = std::variant<std::monostate, std::string, std::shared_ptr<Reader>, JsonEncoder>;

  std::expected<std::string, BuildError> BuildBody();
  std::expected<std::string, BuildError> BuildFormMultipart();
  std::expected<std::string, BuildError> BuildCustomBody();

  std::string method_;
  std::string raw_url_;
  HeaderMap header_;
  Values query_params_;
  Values form_params_;
  std::map<std::string, std::vector<rest::File>> files_;
  BodyValue body_;
};

Request GetRequest(std::string raw_url);
Request PostRequest(std::string raw_url);
Request PutRequest(std::string raw_url);
Request PatchRequest(std::string raw_url);
Request DeleteRequest(std::string raw_url);

// Backslash -> two backslashes, double quote -> backslash + double quote.
std::string EscapeQuotes(std::string_view s);

}  // namespace vt::sdk::common::rest
