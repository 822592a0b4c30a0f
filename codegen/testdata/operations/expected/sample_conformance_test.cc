// generated from codegen/testdata/operations/sample.json, do not edit
// Every operation of the client against a loopback server: the request it
// sends (verb, path with escaped values, query, body) and what each kind of
// answer becomes (declared success, declared errors, undeclared statuses).

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "client/sample/sample_client.h"
#include "models/quorlerror.h"
#include "platform/http/testing/loopback_server.h"
#include "sdk/plugin/testing/fake_plugin_context.h"

namespace vt::client::sample {
namespace {

namespace ht = vt::platform::http::testing;
// The loopback server's requests and answers, shaped like cpp-httplib's.
namespace loopback = vt::platform::http::testing;

// What a call gave, reduced to what the tests compare.
struct Observed {
  bool ok = false;
  bool payload = false;   // success: the record holds a payload
  int typed = 0;          // error: the declared status whose record it carries
  std::string detail;     // error: "Quorlerror", "ServerError" or ""
  std::string text;       // error: its text
  int64_t status = 0;     // error: its status code
  std::string version;    // the parameter record's Version after the call
};

template <class R>
Observed Observe(const std::expected<R, vt::client::Error>& result, const std::string& version,
                 int (*typed)(const vt::client::Error&)) {
  Observed o;
  o.version = version;
  if (result) {
    o.ok = true;
    if constexpr (requires { result->Payload; }) o.payload = result->Payload.has_value();
    return o;
  }
  const vt::client::Error& e = result.error();
  o.typed = typed(e);
  o.text = e.Text();
  o.status = e.StatusCode;
  const auto* record = std::get_if<vt::client::APIErrorRecord>(&e.detail);
  if (record != nullptr && record->declared_status == 0 && record->record) o.detail = "Quorlerror";
  if (std::holds_alternative<vt::client::ServerError>(e.detail)) o.detail = "ServerError";
  return o;
}

// Whether the error carries the API error record of its operation's
// declared error status `status`.
[[maybe_unused]] bool Declared(const vt::client::Error& e, int64_t status) {
  const auto* record = std::get_if<vt::client::APIErrorRecord>(&e.detail);
  return record != nullptr && record->declared_status == status;
}

// What the declared success answer carries.
enum class SuccessBody {
  kRecord,         // a record: the body must hold one
  kOptionalError,  // a 204 answer whose body, if any, is an API error record
  kNone,           // a record without fields: the body is never read
};

struct Case {
  std::string name;
  std::string method;
  std::string target;               // the request-target the server must see
  std::optional<std::string> body;  // the body bytes; nullopt: no body
  int success;
  SuccessBody success_body;
  std::vector<int> errors;
  Observed (*call)(Client&);
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

struct Answer {
  int status;
  std::string body;
  std::string content_type = "application/json";
};

class Conformance : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    server_ = new ht::LoopbackServer();
    auto handler = [](const loopback::Request&, loopback::Response& res) {
      std::lock_guard<std::mutex> lock(mu_);
      res.status = answer_.status;
      if (!answer_.body.empty()) res.set_content(answer_.body, answer_.content_type);
    };
    server_->server().Get(".*", handler);
    server_->server().Post(".*", handler);
    server_->server().Put(".*", handler);
    server_->server().Patch(".*", handler);
    server_->server().Delete(".*", handler);
    server_->Start();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  Observed Run(const Answer& answer) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      answer_ = answer;
    }
    // A bound for a server that hangs, not a timing assertion.
    auto context = vt::sdk::plugin::testing::FakePluginContext::Client("Bearer conformance", 60);
    auto client = NewClient(context, std::nullopt, server_->Url() + "/v1");
    return GetParam().call(*client);
  }

  static ht::LoopbackServer* server_;
  static std::mutex mu_;
  static Answer answer_;
};

ht::LoopbackServer* Conformance::server_ = nullptr;
std::mutex Conformance::mu_;
Answer Conformance::answer_{200, ""};

std::string Describe(const Answer& a) { return std::to_string(a.status) + " with body '" + a.body + "'"; }

const char* kErrorBody = R"({"errors":[{"code":"c","message":"failed","more_info":""}],"trace":""})";

TEST_P(Conformance, SendsItsRequest) {
  const Case& c = GetParam();
  const Observed o = Run({c.success, c.success_body == SuccessBody::kRecord ? "{}" : ""});
  EXPECT_TRUE(o.ok) << o.text;
  EXPECT_EQ(o.version, "2019-01-01") << "the call stamps the API version into the caller's record";
  const auto seen = server_->Seen();
  ASSERT_FALSE(seen.empty());
  const auto& request = seen.back();
  EXPECT_EQ(request.method, c.method);
  EXPECT_EQ(request.target, c.target);
  EXPECT_EQ(request.body, c.body.value_or("")) << (c.body ? "the body" : "no body is sent");
  auto auth = request.headers.find("Authorization");
  ASSERT_NE(auth, request.headers.end());
  EXPECT_EQ(auth->second, "Bearer conformance");
}

TEST_P(Conformance, MapsItsDeclaredSuccess) {
  const Case& c = GetParam();
  struct Row {
    Answer answer;
    bool ok;
    bool payload;
  };
  std::vector<Row> rows;
  switch (c.success_body) {
    case SuccessBody::kRecord: {
      rows.push_back({{c.success, "{}"}, true, true});
      // A create, update or action answered as done has been applied: its
      // empty answer is the empty record. No record where a read expects
      // one is an error, never an empty record.
      const bool applied = c.method == "POST" || c.method == "PATCH" || c.method == "PUT";
      rows.push_back({{c.success, ""}, applied, applied});
      rows.push_back({{c.success, "<html></html>", "text/html"}, false, false});
      rows.push_back({{c.success, "{\"truncated\":"}, false, false});
      break;
    }
    case SuccessBody::kOptionalError:
      // HTTP gives a 204 answer no body; what a reader makes of one that
      // has a body anyway is a test of the reader alone.
      rows.push_back({{c.success, ""}, true, true});
      break;
    case SuccessBody::kNone:
      rows.push_back({{c.success, ""}, true, false});
      break;
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(Describe(row.answer));
    const Observed o = Run(row.answer);
    EXPECT_EQ(o.ok, row.ok) << o.text;
    EXPECT_EQ(o.payload, row.payload);
    if (!row.ok) {
      EXPECT_EQ(o.typed, 0);
      EXPECT_EQ(o.detail, "");
      EXPECT_EQ(o.status, c.success);
    }
  }
}

TEST_P(Conformance, MapsItsDeclaredErrors) {
  const Case& c = GetParam();
  for (int status : c.errors) {
    {
      SCOPED_TRACE(std::to_string(status) + " with an API error record");
      const Observed o = Run({status, kErrorBody});
      EXPECT_FALSE(o.ok);
      EXPECT_EQ(o.typed, status);
      EXPECT_EQ(o.text, "failed\n");
      EXPECT_EQ(o.status, status);
    }
    {
      SCOPED_TRACE(std::to_string(status) + " with an empty body");
      const Observed o = Run({status, ""});
      EXPECT_FALSE(o.ok);
      EXPECT_EQ(o.typed, status);
      EXPECT_EQ(o.text, "");
    }
    for (const char* label : {"text/html", "text/plain"}) {
      SCOPED_TRACE(std::to_string(status) + " with an API error record labelled " + label);
      const Observed o = Run({status, kErrorBody, label});
      EXPECT_FALSE(o.ok);
      EXPECT_EQ(o.typed, status);
      EXPECT_EQ(o.text, "failed\n");
    }
    {
      SCOPED_TRACE(std::to_string(status) + " with an HTML page");
      const Observed o = Run({status, "<html>busy</html>", "text/html"});
      EXPECT_FALSE(o.ok);
      EXPECT_EQ(o.typed, 0) << "a body that is no API error record is not passed off as one";
      EXPECT_EQ(o.status, status);
    }
  }
}

TEST_P(Conformance, MapsUndeclaredStatuses) {
  const Case& c = GetParam();
  const int other_success = c.success == 200 ? 201 : 200;
  struct Row {
    Answer answer;
    std::string detail;
    std::string text;
  };
  const std::vector<Row> rows = {
      {{418, kErrorBody}, "Quorlerror", "failed\n"},
      {{418, ""}, "ServerError", "Error response from server. Status code: 418; description: ."},
      {{502, "{}"}, "ServerError", "Error response from server. Status code: 502; description: {}."},
      {{503, kErrorBody, "text/plain"}, "Quorlerror", "failed\n"},
      {{418, kErrorBody, "text/html"}, "Quorlerror", "failed\n"},
      {{503, "<b>down</b>", "text/html"}, "ServerError",
       "Error response from server. Status code: 503; description: <b>down</b>."},
      {{other_success, ""}, "ServerError",
       "Error response from server. Status code: " + std::to_string(other_success) + "; description: ."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Describe(row.answer));
    const Observed o = Run(row.answer);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.typed, 0);
    EXPECT_EQ(o.detail, row.detail);
    EXPECT_EQ(o.text, row.text);
    EXPECT_EQ(o.status, row.answer.status);
  }
}

int DeleteThingsIDTyped([[maybe_unused]] const vt::client::Error& e) {
  if (Declared(e, 404)) return 404;
  return 0;
}

Observed CallDeleteThingsID(Client& client) {
  DeleteThingsIDParams params;
  params.ID = "id/x y{id}\xc3""\xa9""";
  params.Version = "1999-12-31";
  auto result = client.DeleteThingsID(params);
  return Observe(result, params.Version, &DeleteThingsIDTyped);
}

int GetThingsThingIDPartsTyped([[maybe_unused]] const vt::client::Error& e) {
  if (Declared(e, 500)) return 500;
  return 0;
}

Observed CallGetThingsThingIDParts(Client& client) {
  GetThingsThingIDPartsParams params;
  params.Limit = -7;
  params.ResourceGroupID = "q resource_group.id";
  params.ThingID = "thing_id/x y{id}\xc3""\xa9""";
  params.Version = "1999-12-31";
  auto result = client.GetThingsThingIDParts(params);
  return Observe(result, params.Version, &GetThingsThingIDPartsTyped);
}

int PostThingsTyped([[maybe_unused]] const vt::client::Error& e) {
  if (Declared(e, 400)) return 400;
  if (Declared(e, 504)) return 504;
  return 0;
}

Observed CallPostThings(Client& client) {
  PostThingsParams params;
  params.Version = "1999-12-31";
  auto result = client.PostThings(params);
  return Observe(result, params.Version, &PostThingsTyped);
}

const Case kCases[] = {
    {"DeleteThingsID", "DELETE",
     "/v1/things/id%2Fx%20y%7Bid%7D%C3%A9?version=2019-01-01",
     std::nullopt, 204, SuccessBody::kNone, {404}, &CallDeleteThingsID},
    {"GetThingsThingIDParts", "GET",
     "/v1/things/thing_id%2Fx%20y%7Bid%7D%C3%A9/parts?limit=-7&resource_group.id=q+resource_group.id&version=2019-01-01",
     std::nullopt, 200, SuccessBody::kRecord, {500}, &CallGetThingsThingIDParts},
    {"PostThings", "POST",
     "/v1/things?version=2019-01-01",
     std::string("{\"zone\":null}"), 201, SuccessBody::kRecord, {400, 504}, &CallPostThings},
};


INSTANTIATE_TEST_SUITE_P(AllOperations, Conformance, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace vt::client::sample
