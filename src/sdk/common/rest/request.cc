/*
 * Collects the parts of an HTTP request through chained setters and assembles them in Build. The
 * setters only store; URL, body and JSON are checked or encoded when Build runs, so problems
 * surface there as a BuildError. Build works in a fixed order: the URL with its merged query, then
 * the body, then the headers, because building a form body writes its Content-Type into header_.
 * Files take precedence over form fields, and form fields over the custom body.
 */
#include "sdk/common/rest/request.h"

#include <random>

#include "json/writer.h"
#include "platform/http/request_checks.h"
#include "platform/text.h"

namespace vt::sdk::common::rest {
namespace {

// Percent-encodes the bytes that cannot stand in a URL as they are
// (blanks, non-ASCII bytes, quotes, angle brackets, ...); escapes already
// present and every reserved character stay.
std::string EscapeInvalidURLBytes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    const bool keep = c > 0x20 && c < 0x7f && c != '"' && c != '<' && c != '>' && c != '\\' &&
                      c != '^' && c != '`' && c != '{' && c != '|' && c != '}';
    if (keep) {
      out.push_back(ch);
    } else {
      platform::AppendPercentEscape(out, c);
    }
  }
  return out;
}

// Returns nullopt when the URL can stand. Control characters are refused anywhere, bad escapes
// only before the first '?' or '#'.
std::optional<BuildError> CheckURL(std::string_view url) {
  for (char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) {
      return BuildError{"parse \"" + std::string(url) + "\": invalid control character in URL"};
    }
  }
  const std::string_view before = url.substr(0, url.find_first_of("?#"));
  if (const auto bad = platform::FindBadEscape(before); bad != std::string_view::npos) {
    return BuildError{"parse \"" + std::string(url) + "\": invalid URL escape \"" +
                      std::string(before.substr(bad, 3)) + "\""};
  }
  return std::nullopt;
}

// 30 random bytes at two hex digits each make 60 characters, under the 70 a multipart boundary may
// have, and none of them needs quoting in the Content-Type.
std::string RandomBoundary() {
  std::random_device rd;
  std::string out;
  for (int i = 0; i < 30; ++i) {
    platform::AppendHexDigits(out, rd() & 0xff, 2);
  }
  return out;
}

}  // namespace

// "x-trace" becomes "X-Trace", so that Add, Set and the default-header check agree on one
// spelling. A name that is not a valid token is returned unchanged.
std::string CanonicalHeaderKey(std::string_view name) {
  if (!platform::http::IsToken(name)) return std::string(name);
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    c = upper ? platform::AsciiUpper(c) : platform::AsciiLower(c);
    upper = c == '-';
  }
  return out;
}

// For names and values in a query or form: "a b&c" becomes "a+b%26c". The '+' for a blank would be
// wrong in a path, which goes through EscapeInvalidURLBytes instead.
std::string QueryEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (platform::IsURLUnreserved(c)) {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      platform::AppendPercentEscape(out, c);
    }
  }
  return out;
}

Values ParseQuery(std::string_view query) {
  Values values;
  platform::ForEachQueryPair(query, [&values](std::string&& key, std::string&& value) {
    values[key].push_back(std::move(value));
  });
  return values;
}

// A name with several values is written once per value: a with 1 and 2 gives "a=1&a=2".
std::string EncodeValues(const Values& values) {
  std::string out;
  for (const auto& [name, list] : values) {
    const std::string key = QueryEscape(name);
    for (const auto& v : list) {
      if (!out.empty()) out.push_back('&');
      out += key;
      out.push_back('=');
      out += QueryEscape(v);
    }
  }
  return out;
}

// Keeps a name from ending its quoted string early in Content-Disposition: a"b becomes a\"b.
std::string EscapeQuotes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

Request& Request::Method(std::string method) {
  method_ = std::move(method);
  return *this;
}

Request& Request::Add(std::string_view name, std::string value) {
  header_[CanonicalHeaderKey(name)].push_back(std::move(value));
  return *this;
}

Request& Request::Set(std::string_view name, std::string value) {
  header_[CanonicalHeaderKey(name)] = {std::move(value)};
  return *this;
}

Request& Request::Query(std::string name, std::string value) {
  query_params_[std::move(name)].push_back(std::move(value));
  return *this;
}

Request& Request::Field(std::string name, std::string value) {
  form_params_[std::move(name)].push_back(std::move(value));
  return *this;
}

Request& Request::File(std::string field_name, rest::File file) {
  files_[std::move(field_name)].push_back(std::move(file));
  return *this;
}

// The Body and JsonBody overloads share one slot, so the last call wins; Build ignores it when
// files or form fields are present.
Request& Request::Body(std::string bytes) {
  body_ = std::move(bytes);
  return *this;
}

Request& Request::Body(std::shared_ptr<Reader> reader) {
  body_ = std::move(reader);
  return *this;
}

Request& Request::JsonBody(JsonEncoder encoder) {
  body_ = std::move(encoder);
  return *this;
}

Request& Request::JsonBody(const nlohmann::ordered_json& document) {
  // Captures a copy, so later changes to the caller's document do not reach the request; the text
  // is made during Build.
  body_ = JsonEncoder([document]() -> std::expected<std::string, std::string> {
    auto text = json::Dump(document);
    if (!text)
      return std::unexpected(std::string("unsupported value: a number that is not finite"));
    return *text;
  });
  return *this;
}

// Added parameters follow those of the raw URL under the same name: "/x?a=1#f" with Query("a",
// "2") gives "/x?a=1&a=2#f".
std::expected<std::string, BuildError> Request::BuildURL() const {
  if (raw_url_.empty() || query_params_.empty()) return raw_url_;
  if (auto bad = CheckURL(raw_url_)) return std::unexpected(*bad);
  std::string_view url = raw_url_;
  std::string_view fragment;
  bool has_fragment = false;
  // Cut off first, so that a '?' inside the fragment does not start a query.
  if (const auto hash = url.find('#'); hash != std::string_view::npos) {
    fragment = url.substr(hash + 1);
    has_fragment = true;
    url = url.substr(0, hash);
  }
  Values merged;
  std::string_view base = url;
  if (const auto q = url.find('?'); q != std::string_view::npos) {
    merged = ParseQuery(url.substr(q + 1));
    base = url.substr(0, q);
  }
  for (const auto& [name, list] : query_params_) {
    auto& into = merged[name];
    into.insert(into.end(), list.begin(), list.end());
  }
  std::string out = EscapeInvalidURLBytes(base);
  out.push_back('?');
  out += EncodeValues(merged);
  // A flag rather than a test for empty text keeps the bare '#' of "/x#".
  if (has_fragment) {
    out.push_back('#');
    out += EscapeInvalidURLBytes(fragment);
  }
  return out;
}

// Files come first because a multipart body carries the form fields too. The custom body leaves
// Content-Type alone.
std::expected<std::string, BuildError> Request::BuildBody() {
  if (!files_.empty()) return BuildFormMultipart();
  if (!form_params_.empty()) {
    header_["Content-Type"] = {"application/x-www-form-urlencoded"};
    return EncodeValues(form_params_);
  }
  return BuildCustomBody();
}

std::expected<std::string, BuildError> Request::BuildFormMultipart() {
  // Every reader reached is closed once the build is over, whatever its
  // outcome; readers not reached are left alone.
  std::vector<std::shared_ptr<Reader>> reached;
  // A destructor, so that the early return on a failed read closes the readers as well. It refers
  // to reached, which is declared before it and therefore outlives it.
  struct Closer {
    std::vector<std::shared_ptr<Reader>>& readers;
    ~Closer() {
      for (auto& r : readers) {
        if (r && r->Closable()) r->Close();
      }
    }
  } closer{reached};

  const std::string boundary = RandomBoundary();
  std::string out;
  bool first = true;
  auto open_part = [&](std::string headers) {
    // The line break before a later boundary belongs to the delimiter, not to the content of the
    // part before it.
    out += first ? "--" : "\r\n--";
    first = false;
    out += boundary;
    out += "\r\n";
    out += headers;
    out += "\r\n";
  };
  for (const auto& [field, list] : files_) {
    for (const auto& f : list) {
      // Noted before the read, so a reader whose ReadAll fails is closed too.
      reached.push_back(f.Content);
      open_part("Content-Disposition: form-data; name=\"" + EscapeQuotes(field) +
                "\"; filename=\"" + EscapeQuotes(f.Name) + "\"\r\nContent-Type: " +
                (f.Type.empty() ? std::string("application/octet-stream") : f.Type) + "\r\n");
      if (f.Content) {
        auto data = f.Content->ReadAll();
        if (!data) return std::unexpected(BuildError{data.error()});
        out += *data;
      }
    }
  }
  for (const auto& [name, list] : form_params_) {
    for (const auto& v : list) {
      open_part("Content-Disposition: form-data; name=\"" + EscapeQuotes(name) + "\"\r\n");
      out += v;
    }
  }
  header_["Content-Type"] = {"multipart/form-data; boundary=" + boundary};
  out += first ? "--" : "\r\n--";
  out += boundary;
  out += "--\r\n";
  return out;
}

// An unset body, a null reader and an empty encoder all give an empty body, not an error.
std::expected<std::string, BuildError> Request::BuildCustomBody() {
  if (std::holds_alternative<std::monostate>(body_)) return std::string();
  if (const auto* bytes = std::get_if<std::string>(&body_)) return *bytes;
  if (const auto* reader = std::get_if<std::shared_ptr<Reader>>(&body_)) {
    if (!*reader) return std::string();
    auto data = (*reader)->ReadAll();
    if (!data) return std::unexpected(BuildError{data.error()});
    return std::move(*data);
  }
  const auto& encoder = std::get<JsonEncoder>(body_);
  if (!encoder) return std::string();
  auto text = encoder();
  if (!text) return std::unexpected(BuildError{"Invalid JSON request: " + text.error()});
  return std::move(*text);
}

std::expected<platform::http::Request, BuildError> Request::Build() {
  auto url = BuildURL();
  if (!url) return std::unexpected(url.error());
  // Must run before the loop over header_ below, which would otherwise miss the form's
  // Content-Type.
  auto body = BuildBody();
  if (!body) return std::unexpected(body.error());

  platform::http::Request out;
  out.method = method_.empty() ? "GET" : method_;
  if (!platform::http::IsToken(out.method))
    return std::unexpected(BuildError{"invalid method \"" + out.method + "\""});
  // Needed here as well, since BuildURL returns a raw URL without added parameters unchecked.
  if (auto bad = CheckURL(*url)) return std::unexpected(*bad);
  // BuildURL may have escaped the text already; a second pass changes nothing because '%' is kept.
  out.url = EscapeInvalidURLBytes(*url);
  out.body = std::move(*body);
  for (const auto& [name, list] : header_) {
    for (const auto& v : list) out.headers.push_back({name, v});
  }
  return out;
}

Request GetRequest(std::string raw_url) { return Request("GET", std::move(raw_url)); }
Request PostRequest(std::string raw_url) { return Request("POST", std::move(raw_url)); }
Request PutRequest(std::string raw_url) { return Request("PUT", std::move(raw_url)); }
Request PatchRequest(std::string raw_url) { return Request("PATCH", std::move(raw_url)); }
Request DeleteRequest(std::string raw_url) { return Request("DELETE", std::move(raw_url)); }

}  // namespace vt::sdk::common::rest
