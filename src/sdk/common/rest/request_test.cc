/*
 * Pins how a request's parts become the URL, body and headers of one HTTP request, mostly through
 * tables of inputs and expected output. Each case starts a fresh request, since building may write
 * a content type back into it. URL merging is checked through BuildURL, and the body and header
 * rules through a full Build. A counting reader stands in for file content, so the multipart test
 * can see which readers were closed and how a read error travels out.
 */
#include "sdk/common/rest/request.h"

#include <gtest/gtest.h>

namespace vt::sdk::common::rest {
namespace {

// Added values go after those the URL already carries for the same name: "/p?b=2&a=1" plus a=3
// gives a=1, a=3, then b=2 by name order. Merging re-encodes the query, so "%41" comes back as
// "A", while the path escape "%2E%2E" and the fragment stay put.
TEST(RestRequest, BuildURLMergesQueryValues) {
  struct Case {
    const char* raw;
    Values query;
    const char* want;
  };
  const Case cases[] = {
      // Without query values the URL is not parsed at all.
      {"/a%2fb/c;d?z=1 2&&bad=%zz", {}, "/a%2fb/c;d?z=1 2&&bad=%zz"},
      {"", {{"a", {"1"}}}, ""},
      {"/p?b=2&a=1", {{"a", {"3"}}}, "/p?a=1&a=3&b=2"},
      {"https://h/x",
       {{"version", {"2019-01-01"}}, {"start", {"a b,c/d"}}},
       "https://h/x?start=a+b%2Cc%2Fd&version=2019-01-01"},
      {"https://h/x/%2E%2E?keep=%41#frag", {{"n", {""}}}, "https://h/x/%2E%2E?keep=A&n=#frag"},
      // Unreadable pairs of the URL's own query are dropped.
      {"/p?a=%zz&b=1;c=2&d", {{"e", {"5"}}}, "/p?d=&e=5"},
      {"/p q", {{"e", {"5"}}}, "/p%20q?e=5"},
  };
  for (const auto& c : cases) {
    Request r("GET", c.raw);
    for (const auto& [k, vs] : c.query) {
      for (const auto& v : vs) r.Query(k, v);
    }
    auto url = r.BuildURL();
    ASSERT_TRUE(url.has_value()) << c.raw;
    EXPECT_EQ(*url, c.want) << c.raw;
  }
  // The malformed path escape is an error here because adding a query value forces the URL to be
  // parsed.
  EXPECT_FALSE(Request("GET", "/a%zz").Query("a", "1").BuildURL().has_value());
  // No query value is added, so BuildURL would pass this URL through unparsed; the control
  // character must still make Build fail.
  EXPECT_FALSE(Request("GET", "/a\nb").Build().has_value());
}

class CountingReader final : public Reader {
 public:
  CountingReader(std::string data, bool fail = false) : data_(std::move(data)), fail_(fail) {}
  std::expected<std::string, std::string> ReadAll() override {
    // The failure leaves closed untouched, so a count of 1 afterwards proves that the build closed
    // the reader itself.
    if (fail_) return std::unexpected(std::string("disk on fire"));
    return data_;
  }
  bool Closable() const override { return true; }
  void Close() override { ++closed; }
  int closed = 0;

 private:
  std::string data_;
  bool fail_;
};

std::string HeaderValue(const platform::http::Request& r, const std::string& name) {
  auto v = platform::http::FindHeader(r.headers, name);
  // A missing header gets its own marker, so that it cannot be mistaken for one present with an
  // empty value.
  return v ? std::string(*v) : "<absent>";
}

TEST(RestRequest, BodyRules) {
  struct Case {
    const char* name;
    std::function<void(Request&)> fill;
    std::string want_body;
    std::string want_type;
  };
  nlohmann::ordered_json doc = {{"name", "a<b"}, {"n", 1.5}};
  const Case cases[] = {
      {"form fields win over the body value",
       [](Request& r) { r.Field("b", "x y,z").Field("a", "1").Body("ignored"); }, "a=1&b=x+y%2Cz",
       "application/x-www-form-urlencoded"},
      {"text body as it is", [](Request& r) { r.Body(std::string("\"quoted\"")); }, "\"quoted\"",
       "<absent>"},
      {"record body as compact JSON", [&](Request& r) { r.JsonBody(doc); },
       R"({"name":"a\u003cb","n":1.5})", "<absent>"},
      {"no body", [](Request&) {}, "", "<absent>"},
      {"streamed body", [](Request& r) { r.Body(std::make_shared<StringReader>("bytes")); },
       "bytes", "<absent>"},
  };
  for (const auto& c : cases) {
    Request r = PostRequest("/x");
    c.fill(r);
    auto built = r.Build();
    ASSERT_TRUE(built.has_value()) << c.name;
    EXPECT_EQ(built->body, c.want_body) << c.name;
    // Just the form case gains a content type; text, JSON and streamed bodies leave that header to
    // the caller.
    EXPECT_EQ(HeaderValue(*built, "Content-Type"), c.want_type) << c.name;
  }

  Request bad = PostRequest("/x");
  // An encoder's error text is reported behind a fixed prefix, unlike a file's read error, which
  // the multipart test expects bare.
  bad.JsonBody(JsonEncoder([]() -> std::expected<std::string, std::string> {
    return std::unexpected(std::string("no way"));
  }));
  auto err = bad.Build();
  ASSERT_FALSE(err.has_value());
  EXPECT_EQ(err.error().message, "Invalid JSON request: no way");
}

// The field and the ignored body are set around the files to show that call order does not decide
// the layout: file parts come first, then form fields, and the body value is dropped.
TEST(RestRequest, MultipartCarriesFilesThenFieldsAndClosesReaders) {
  auto a = std::make_shared<CountingReader>("AAA");
  auto b = std::make_shared<CountingReader>("BBB");
  Request r = PostRequest("/upload");
  r.Field("note", "hello")
      .File("doc", rest::File{"a\"b\\c.txt", a, ""})
      .File("doc", rest::File{"b.bin", b, "image/png"})
      .Body("ignored");
  auto built = r.Build();
  ASSERT_TRUE(built.has_value());
  const std::string type = HeaderValue(*built, "Content-Type");
  ASSERT_TRUE(type.starts_with("multipart/form-data; boundary=")) << type;
  // The boundary is read back from the header, so the test needs no fixed value; 30 is the length
  // of "multipart/form-data; boundary=".
  const std::string boundary = type.substr(30);
  const std::string want =
      "--" + boundary + "\r\n" +
      "Content-Disposition: form-data; name=\"doc\"; filename=\"a\\\"b\\\\c.txt\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\nAAA\r\n--" +
      boundary + "\r\n" +
      "Content-Disposition: form-data; name=\"doc\"; filename=\"b.bin\"\r\n"
      "Content-Type: image/png\r\n\r\nBBB\r\n--" +
      boundary + "\r\n" + "Content-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n--" +
      boundary + "--\r\n";
  EXPECT_EQ(built->body, want);
  EXPECT_EQ(a->closed, 1);
  EXPECT_EQ(b->closed, 1);

  // A failing file ends the build; the files reached are closed all the same.
  auto fails = std::make_shared<CountingReader>("", true);
  auto later = std::make_shared<CountingReader>("x");
  Request r2 = PostRequest("/upload");
  // Files are kept in a map by field name, so "a" is read before "b". The failure at "a" ends the
  // build before "b" is reached, which is why the later reader's count stays 0.
  r2.File("a", rest::File{"f", fails, ""}).File("b", rest::File{"g", later, ""});
  auto failed = r2.Build();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "disk on fire");
  EXPECT_EQ(fails->closed, 1);
  EXPECT_EQ(later->closed, 0);
}

// A hyphen starts a new capital but an underscore does not, so "a_b" gives "A_b". The blank in
// "bad name" is not allowed in a header name, which leaves that name as it was.
TEST(RestRequest, HeaderNamesAreCanonical) {
  const std::pair<const char*, const char*> cases[] = {
      {"content-type", "Content-Type"},
      {"AUTHORIZATION", "Authorization"},
      {"x-auth-token", "X-Auth-Token"},
      {"bad name", "bad name"},
      {"a_b", "A_b"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(CanonicalHeaderKey(in), want) << in;
  Request r = GetRequest("/x");
  // Both spellings meet under one canonical name: Add appends, giving X-A the values 1 and 2,
  // while Set replaces, leaving just "t2".
  r.Add("x-a", "1").Add("X-A", "2").Set("authorization", "t1").Set("Authorization", "t2");
  auto built = r.Build();
  ASSERT_TRUE(built.has_value());
  // Headers come out in name order with one entry per value, not in the order they were added.
  const platform::http::Headers want = {{"Authorization", "t2"}, {"X-A", "1"}, {"X-A", "2"}};
  EXPECT_EQ(built->headers, want);
  EXPECT_FALSE(Request("GE T", "/x").Build().has_value());
}

}  // namespace
}  // namespace vt::sdk::common::rest
