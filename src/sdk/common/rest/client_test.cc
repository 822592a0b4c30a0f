/*
 * Runs Client against FakeTransport, which gives a prepared answer and records the requests it
 * gets, so the tests see both the headers sent and the Outcome returned. One test compares
 * headers, one walks a table of statuses and bodies, and one makes the transport itself fail.
 */
#include "sdk/common/rest/client.h"

#include <gtest/gtest.h>

#include "platform/http/testing/fake_transport.h"

namespace vt::sdk::common::rest {
namespace {

using platform::http::testing::Answer;
using platform::http::testing::FakeTransport;

// The client holds a pointer to the transport, so t must outlive it.
Client ClientOver(FakeTransport& t) {
  Client c;
  c.HTTPClient = platform::http::Client{&t, {}};
  return c;
}

TEST(RestClient, HeadersOnTheWire) {
  FakeTransport t;
  t.answer = Answer(200, "");
  Client c = ClientOver(t);
  c.DefaultHeader = {{"User-Agent", {"ua"}}, {"X-Trace", {"d1", "d2"}}};

  // Has no headers of its own, so it takes all the defaults, both X-Trace values included.
  Request plain = GetRequest("/x");
  c.Do(plain);
  Request own = GetRequest("/x");
  // The lower-case names are stored as "Accept" and "X-Trace", so "mine" stands in place of both
  // "d1" and "d2", and "text/plain" stays.
  own.Set("accept", "text/plain").Set("x-trace", "mine");
  c.Do(own);
  Request form = PostRequest("/x");
  // A field makes Build set the form Content-Type, which the JSON default must not replace.
  form.Field("a", "b");
  c.Do(form);

  // Fatal, because the lines below index the list.
  ASSERT_EQ(t.Seen().size(), 3u);
  const platform::http::Headers want_plain = {{"Accept", "application/json"},
                                              {"Content-Type", "application/json"},
                                              {"User-Agent", "ua"},
                                              {"X-Trace", "d1"},
                                              {"X-Trace", "d2"}};
  EXPECT_EQ(t.Seen()[0].headers, want_plain);
  const platform::http::Headers want_own = {{"Accept", "text/plain"},
                                            {"Content-Type", "application/json"},
                                            {"User-Agent", "ua"},
                                            {"X-Trace", "mine"}};
  EXPECT_EQ(t.Seen()[1].headers, want_own);
  EXPECT_EQ(platform::http::FindHeader(t.Seen()[2].headers, "Content-Type").value_or(""),
            "application/x-www-form-urlencoded");
}

TEST(RestClient, AnswersAndErrors) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    // When false, Target::None() is passed and the body is not decoded.
    bool want_json;
    std::optional<ErrorKind> want_error;
    std::string want_text;  // error text, or the decoded "v" member
  };
  // The same empty 204 fails with a JSON target and succeeds without one. Outside 2xx the target
  // is not consulted, so the JSON body of the 404 row lands unchanged in the message.
  const Case cases[] = {
      {"2xx decoded, trailing data ignored", 200, R"({"v":"ok"} trailing)", true, std::nullopt,
       "ok"},
      {"204 empty with a target", 204, "", true, ErrorKind::kEmptyBody, "empty response body"},
      {"204 blank with a target", 204, " \r\n", true, ErrorKind::kEmptyBody, "empty response body"},
      {"204 empty without a target", 204, "", false, std::nullopt, ""},
      {"2xx not JSON", 200, "<html>", true, ErrorKind::kDecode, ""},
      {"404 with a JSON body", 404, R"({"errors":[]})", true, ErrorKind::kErrorResponse,
       R"(Error response from server. Status code: 404; message: {"errors":[]})"},
      {"500 empty", 500, "", true, ErrorKind::kErrorResponse,
       "Error response from server. Status code: 500; message: "},
      {"401 comes with its response", 401, "no", false, ErrorKind::kErrorResponse,
       "Error response from server. Status code: 401; message: no"},
  };
  for (const auto& c : cases) {
    FakeTransport t;
    t.answer = Answer(c.status, c.body);
    Client client = ClientOver(t);
    std::string v;
    Target target =
        c.want_json
            ? Target::Json([&](const nlohmann::ordered_json& d) -> std::optional<std::string> {
                // A returned text rejects the document and would surface as kDecode; nullopt
                // accepts it.
                if (!d.is_object() || !d.contains("v")) return "no v";
                v = d["v"].get<std::string>();
                return std::nullopt;
              })
            : Target::None();
    Request r = GetRequest("/x");
    Outcome o = client.Do(r, target);
    // Holds for failing rows too, since the fake answered each time.
    ASSERT_TRUE(o.response.has_value()) << c.name;
    EXPECT_EQ(o.response->status, c.status) << c.name;
    if (!c.want_error) {
      EXPECT_FALSE(o.error.has_value()) << c.name << ": " << o.error->message;
      EXPECT_EQ(v, c.want_text) << c.name;
      continue;
    }
    ASSERT_TRUE(o.error.has_value()) << c.name;
    EXPECT_EQ(o.error->kind, *c.want_error) << c.name;
    // The "2xx not JSON" row leaves the text empty, as its message comes from the JSON library.
    if (!c.want_text.empty()) {
      EXPECT_EQ(o.error->message, c.want_text) << c.name;
    }
    if (c.want_error == ErrorKind::kErrorResponse) {
      ASSERT_TRUE(o.error->response.has_value());
      EXPECT_EQ(o.error->response->StatusCode, c.status);
      EXPECT_EQ(o.error->response->Message, c.body);
    }
  }
}

TEST(RestClient, TransportFailurePassesThrough) {
  FakeTransport t;
  t.answer = std::unexpected(platform::http::Error{
      platform::http::ErrorKind::kConnect, platform::http::TlsProblem::kNone, true, "refused"});
  Client c = ClientOver(t);
  Request r = GetRequest("/x");
  Outcome o = c.Do(r);
  // No answer arrived, so only the error is set, with the transport's own kind and text kept for
  // the caller.
  EXPECT_FALSE(o.response.has_value());
  ASSERT_TRUE(o.error.has_value());
  EXPECT_EQ(o.error->kind, ErrorKind::kTransport);
  EXPECT_EQ(o.error->message, "refused");
  ASSERT_TRUE(o.error->transport.has_value());
  EXPECT_EQ(o.error->transport->kind, platform::http::ErrorKind::kConnect);
}

}  // namespace
}  // namespace vt::sdk::common::rest
