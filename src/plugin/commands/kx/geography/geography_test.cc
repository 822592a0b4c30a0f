/*
 * Drives the region and zone handlers through a fake HTTP transport and compares both the request
 * sent and the full printed text. Harness joins the terminal, context, transport and handlers;
 * each case builds a new one, so its output and request log start empty. A successful case
 * registers an answer for a path, parses a command line, calls the handler method and then checks
 * the result, the path, the query and both streams. The remaining tests cover arguments refused
 * before a request and an error answer from the service.
 */
#include <gtest/gtest.h>

#include "platform/http/testing/fake_transport.h"
#include "plugin/commands/kx/geography/regions.h"
#include "plugin/commands/kx/geography/strings.h"
#include "plugin/commands/kx/geography/zones.h"
#include "plugin/commands/kx/test_support.h"
#include "sdk/stratova/terminal/color.h"

namespace vt::plugin::commands::kx::geography {
namespace {

using namespace kx::fakes;  // the handler test doubles, Flags and kUser
using platform::http::testing::FakeTransport;
using platform::http::testing::kTestBaseURL;
using platform::http::testing::PathOf;
using platform::http::testing::QueryOf;

// Member order matters: the default initialisers of regions and zones use term, ctx and wire,
// which therefore have to be declared, and so built, first. The constructor body runs after them
// all, which is early enough for the colour setting and the labels because nothing is printed
// until a handler method is called.
struct Harness {
  Harness() {
    sdk::stratova::terminal::SetColorOutputForTesting(false);
    InitHeaders();
  }
  // Each handler takes ownership of a client of its own, while both clients use the one wire,
  // whose log then shows the requests of either.
  std::unique_ptr<client::geography::Client> NewClient() {
    return client::geography::NewClient(ctx, wire.Client(), std::string(kTestBaseURL));
  }
  Terminal term;
  FakePluginContext ctx = kx::fakes::KXUser();
  FakeTransport wire;
  Regions regions{term.ui, ctx, NewClient()};
  Zones zones{term.ui, ctx, NewClient()};
};

TEST(Geography, CommandsShowTablesDetailViewsAndJSON) {
  const std::string regions =
      R"({"regions":[{"name":"us-south","endpoint":"https://us-south.example","status":"available"},
                     {"name":"eu-de","endpoint":"","status":"impaired"}]})";
  // The second zone has no region record, which the table must show as "-".
  const std::string zones =
      R"({"zones":[{"name":"us-south-1","region":{"name":"us-south"},"status":"available"},
                   {"name":"lost-1","status":"unavailable"}]})";
  struct Case {
    std::string name;
    // Regions and Zones need different member pointer types; this flag picks the handler, and the
    // pointer for the other one is null and is not called.
    bool zone_handler;
    Result (Regions::*region_method)(const cli::Context&);
    Result (Zones::*zone_method)(const cli::Context&);
    std::string command;
    std::vector<std::string> args;
    Flags flags;
    std::string path;  // as sent
    std::string answer;
    std::string out;
  };
  // Names are escaped to stay inside one path segment: "a/b c" is sent as a%2Fb%20c, "z?1" as
  // z%3F1 and "..." as %2E%2E%2E. With --json the output is the JSON alone, without the progress
  // line or a final line end. A region's missing keys are written as empty strings, while a zone's
  // are left out. The last table column is not padded, so "Status" stands shorter than
  // "available".
  const Case cases[] = {
      {"regions table",
       false,
       &Regions::List,
       nullptr,
       "regions",
       {"ignored"},
       {},
       "/regions",
       regions,
       "Listing regions" + std::string(kUser) +
           "Name       Endpoint                   Status   \n"
           "us-south   https://us-south.example   available   \n"
           "eu-de                                 impaired   \n"},
      {"regions JSON is the array alone",
       false,
       &Regions::List,
       nullptr,
       "regions",
       {},
       {{"json", "true"}},
       "/regions",
       R"({"regions":[{"name":"r","endpoint":"","href":"","status":""}],"other":1})",
       "[\n    {\n        \"endpoint\": \"\",\n        \"href\": \"\",\n        \"name\": \"r\",\n"
       "        \"status\": \"\"\n    }\n]"},
      {"regions JSON of an answer without the array",
       false,
       &Regions::List,
       nullptr,
       "regions",
       {},
       {{"json", "true"}},
       "/regions",
       "{}",
       "null"},
      {"regions empty array",
       false,
       &Regions::List,
       nullptr,
       "regions",
       {},
       {{"json", "true"}},
       "/regions",
       R"({"regions":[]})",
       "[]"},
      {"regions without the array prints the header",
       false,
       &Regions::List,
       nullptr,
       "regions",
       {},
       {},
       "/regions",
       "{}",
       "Listing regions" + std::string(kUser) + "Name   Endpoint   Status   \n"},
      {"region takes the first name only",
       false,
       &Regions::Get,
       nullptr,
       "region",
       {"a/b c", "second"},
       {},
       "/regions/a%2Fb%20c",
       R"({"name":"a/b c","endpoint":"https://e","status":"available"})",
       "Getting region a/b c" + std::string(kUser) +
           "              \n"
           "Name       a/b c   \n"
           "Endpoint   https://e   \n"
           "Status     available   \n"},
      {"region JSON writes every key",
       false,
       &Regions::Get,
       nullptr,
       "region",
       {"r"},
       {{"json", "true"}},
       "/regions/r",
       R"({"name":"r"})",
       "{\n    \"endpoint\": \"\",\n    \"href\": \"\",\n    \"name\": \"r\",\n    \"status\": "
       "\"\"\n}"},
      {"zones table",
       true,
       nullptr,
       &Zones::List,
       "zones",
       {"us-south"},
       {},
       "/regions/us-south/zones",
       zones,
       "Listing zones in region us-south" + std::string(kUser) +
           "Name         Region     Status   \n"
           "us-south-1   us-south   available   \n"
           "lost-1       -          unavailable   \n"},
      {"zones JSON is the array alone",
       true,
       nullptr,
       &Zones::List,
       "zones",
       {"r"},
       {{"json", "true"}},
       "/regions/r/zones",
       R"({"zones":[{"name":"z"}]})",
       "[\n    {\n        \"name\": \"z\"\n    }\n]"},
      {"zone detail view",
       true,
       nullptr,
       &Zones::Get,
       "zone",
       {"...", "z?1"},
       {},
       "/regions/%2E%2E%2E/zones/z%3F1",
       R"({"name":"z?1","region":{"name":"..."},"status":"available"})",
       "Getting zones z?1 in region ..." + std::string(kUser) +
           "            \n"
           "Name     z?1   \n"
           "Region   ...   \n"
           "Status   available   \n"},
      {"zone without a region record",
       true,
       nullptr,
       &Zones::Get,
       "zone",
       {"r", "z"},
       {},
       "/regions/r/zones/z",
       R"({"name":"z","status":"available"})",
       "Getting zones z in region r" + std::string(kUser) +
           "            \n"
           "Name     z   \n"
           "Region   -   \n"
           "Status   available   \n"},
  };
  for (const auto& c : cases) {
    Harness h;
    h.wire.On("GET", c.path, 200, c.answer);
    const CommandLine command(c.command);
    const auto line = command.Parse(c.args, c.flags);
    const Result result =
        c.zone_handler ? (h.zones.*c.zone_method)(line) : (h.regions.*c.region_method)(line);
    ASSERT_TRUE(result) << c.name;
    ASSERT_EQ(h.wire.Seen().size(), 1u) << c.name;
    EXPECT_EQ(PathOf(h.wire.Seen()[0]), c.path) << c.name;
    EXPECT_EQ(QueryOf(h.wire.Seen()[0]), "version=2019-01-01") << c.name;
    EXPECT_EQ(h.term.out.text, c.out) << c.name;
    EXPECT_EQ(h.term.err.text, "") << c.name;
  }
}

// No answer is registered here, and the empty log proves that the check comes before the client is
// used. Every case asks for JSON, yet the failure is still printed as plain text. Two names are
// too many for zones, three for zone; region has no such case because it ignores the extra ones.
TEST(Geography, WrongArgumentsFailBeforeAnyRequest) {
  struct Case {
    bool zone_handler;
    Result (Regions::*region_method)(const cli::Context&);
    Result (Zones::*zone_method)(const cli::Context&);
    std::string command;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {false, &Regions::Get, nullptr, "region", {}, "region name is required"},
      {true, nullptr, &Zones::List, "zones", {}, "region name is required"},
      {true, nullptr, &Zones::List, "zones", {"a", "b"}, "region name is required"},
      {true, nullptr, &Zones::Get, "zone", {"a"}, "region name and zone name are required"},
      {true,
       nullptr,
       &Zones::Get,
       "zone",
       {"a", "b", "c"},
       "region name and zone name are required"},
  };
  for (const auto& c : cases) {
    Harness h;
    const CommandLine command(c.command);
    const auto line = command.Parse(c.args, {{"json", "true"}});
    const Result result =
        c.zone_handler ? (h.zones.*c.zone_method)(line) : (h.regions.*c.region_method)(line);
    ASSERT_FALSE(result) << c.command;
    EXPECT_EQ(result.error().code, 1);
    EXPECT_EQ(h.term.out.text, "FAILED\n" + c.message + "\n\n") << c.command;
    EXPECT_TRUE(h.wire.Seen().empty()) << c.command;
  }
}

// The progress line is already out when the answer arrives, so the failure follows it. Only the
// message of the error body is shown, not its code. ServiceFailure puts two line ends after the
// text; the third comes from the text itself.
TEST(Geography, ServiceErrorIsPrintedWithoutALineOfItsOwn) {
  Harness h;
  h.wire.On("GET", "/regions/nowhere/zones/z", 404,
            R"({"errors":[{"code":"not_found","message":"Region not found"}]})");
  // The temporary CommandLine lives until the end of this statement, so until Get has returned.
  const Result result = h.zones.Get(CommandLine("zone").Parse({"nowhere", "z"}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, 1);
  EXPECT_EQ(h.term.out.text, "Getting zones z in region nowhere" + std::string(kUser) +
                                 "FAILED\nRegion not found\n\n\n");
  EXPECT_EQ(h.term.err.text, "");
}

}  // namespace
}  // namespace vt::plugin::commands::kx::geography
