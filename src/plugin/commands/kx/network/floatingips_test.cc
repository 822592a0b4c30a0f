/*
 * Runs the floating-IP handlers against canned HTTP answers and compares what they send and print.
 * Each run gets a fresh Harness: the test queues answers on the fake transport, calls a handler
 * with a parsed command line, then looks at the requests seen and the text on the terminal. All
 * but the list test loop over a table of cases, so a further variant usually needs just another
 * row.
 */
#include "plugin/commands/kx/network/floatingips.h"

#include <gtest/gtest.h>

#include "platform/http/testing/fake_transport.h"
#include "plugin/commands/kx/network/strings.h"
#include "plugin/commands/kx/test_support.h"
#include "sdk/stratova/terminal/color.h"

namespace vt::plugin::commands::kx::network {
namespace {

using namespace kx::fakes;  // the handler test doubles, Flags and kUser
using platform::http::testing::FakeTransport;
using platform::http::testing::kTestBaseURL;
using platform::http::testing::PathOf;
using platform::http::testing::QueryOf;
using Method = Result (FloatingIPs::*)(const cli::Context&);

// One handler with its fake terminal, plug-in context and transport. Members are built in the
// order declared, and ips comes last because its constructor takes term.ui, ctx and a client made
// from wire; moving it up would hand it objects not yet built.
struct Harness {
  explicit Harness(std::string input = "") : term(std::move(input)) {
    // Without this, colour codes could be mixed into the output that the tests compare as plain
    // text.
    sdk::stratova::terminal::SetColorOutputForTesting(false);
    // NetworkHeaders is one table for the whole process, so its labels are filled afresh rather
    // than taken over from an earlier test.
    InitHeaders();
    // Resource groups are resolved through this lookup, not over wire, so the reserve tests see
    // only the floating-IP request.
    ips.SetResourceGroupLookup(KXGroupLookup());
  }
  Result Run(Method method, std::string_view command, std::vector<std::string> args,
             Flags flags = {}) {
    const CommandLine line(command);
    return (ips.*method)(line.Parse(std::move(args), std::move(flags)));
  }
  Terminal term;
  FakePluginContext ctx = kx::fakes::KXUser();
  FakeTransport wire;
  FloatingIPs ips{term.ui, ctx,
                  client::network::NewClient(ctx, wire.Client(), std::string(kTestBaseURL))};
};

// Bound to an interface, bound to a gateway, and unbound without zone or
// resource group. The time stamps carry an offset, so they show as written.
constexpr std::string_view kInterfaceIP =
    R"({"id":"fip-1","address":"169.61.1.1","name":"web-ip","status":"available",
        "created_at":"2019-01-02T03:04:05+01:00",
        "target":{"id":"0717-nic-primary","name":"eth0","primary_ipv4_address":"10.0.0.4"},
        "zone":{"name":"us-south-1"},"resource_group":{"id":"rg-1","name":"default"}})";
// This target has no primary_ipv4_address, unlike the interface record above; its views show gw as
// the type.
constexpr std::string_view kGatewayIP =
    R"({"id":"fip-2","address":"169.61.1.2","name":"gw-ip","status":"available",
        "created_at":"2019-01-02T03:04:05+01:00",
        "target":{"id":"gw-12345678","name":"gw"},"zone":{"name":"us-south-2"},
        "resource_group":{"id":"rg-1","name":"default"}})";
constexpr std::string_view kUnboundIP =
    R"({"id":"fip-3","address":"169.61.1.3","name":"spare","status":"pending"})";

TEST(FloatingIPs, ListShowsTargetsAndTheLongResourceGroupOverAllPages) {
  Harness h;
  // The next link holds start=a%2Fb, an escaped a/b, which List must follow to reach the other two
  // records.
  h.wire.On("GET", "/floating_ips", 200,
            "{\"floating_ips\":[" + std::string(kInterfaceIP) +
                "],\"next\":{\"href\":\"https://vpc.test/v1/floating_ips?limit=1&start=a%2Fb\"}}");
  // The second answer for the same path serves the second request; having no next link, it ends
  // the paging.
  h.wire.On("GET", "/floating_ips", 200,
            "{\"floating_ips\":[" + std::string(kGatewayIP) + "," + std::string(kUnboundIP) + "]}");
  // List does not look at its arguments, so a stray one changes nothing.
  ASSERT_TRUE(h.Run(&FloatingIPs::List, "floating-ips", {"ignored"}));
  ASSERT_EQ(h.wire.Seen().size(), 2u);
  EXPECT_EQ(QueryOf(h.wire.Seen()[0]), "version=2019-01-01");
  // The token goes back escaped once; escaped twice it would read a%252Fb.
  EXPECT_EQ(QueryOf(h.wire.Seen()[1]), "start=a%2Fb&version=2019-01-01");
  // Target IDs are cut for display: 0717-nic-primary shows its first eight characters and then
  // "-.", as does gw-12345678, while the short rg-1 stays whole. The interface row also carries
  // its address in the type column, where the gateway row has just gw.
  EXPECT_EQ(h.term.out.text, "Listing floating IPs" + std::string(kUser) +
                                 "ID      Address      Name     Target             Target Type     "
                                 "  Created                         "
                                 "Status      Zone         Resource Group   \n"
                                 "fip-1   169.61.1.1   web-ip   eth0(0717-nic-.)   intf (10.0.0.4) "
                                 "  2019-01-02T03:04:05.000+01:00   "
                                 "available   us-south-1   default(rg-1)   \n"
                                 "fip-2   169.61.1.2   gw-ip    gw(gw-12345-.)     gw              "
                                 "  2019-01-02T03:04:05.000+01:00   "
                                 "available   us-south-2   default(rg-1)   \n"
                                 "fip-3   169.61.1.3   spare    -                  -               "
                                 "  a long while ago                "
                                 "pending     -            -   \n");
}

// The gateway view keeps a Target IP row with "-", while the unbound view has no such row: the
// gateway record has a target without an address, the unbound one no target at all.
TEST(FloatingIPs, DetailViewShowsTheTargetIPRowOnlyForABoundAddress) {
  struct Case {
    std::string_view record;
    std::string view;
  };
  const Case cases[] = {
      {kInterfaceIP,
       "                    \n"
       "ID               fip-1   \n"
       "Address          169.61.1.1   \n"
       "Name             web-ip   \n"
       "Target           eth0(0717-nic-.)   \n"
       "Target Type      intf   \n"
       "Target IP        10.0.0.4   \n"
       "Created          2019-01-02T03:04:05.000+01:00   \n"
       "Status           available   \n"
       "Zone             us-south-1   \n"
       "Resource Group   default(rg-1)   \n"},
      {kGatewayIP,
       "                    \n"
       "ID               fip-2   \n"
       "Address          169.61.1.2   \n"
       "Name             gw-ip   \n"
       "Target           gw(gw-12345-.)   \n"
       "Target Type      gw   \n"
       "Target IP        -   \n"
       "Created          2019-01-02T03:04:05.000+01:00   \n"
       "Status           available   \n"
       "Zone             us-south-2   \n"
       "Resource Group   default(rg-1)   \n"},
      {kUnboundIP,
       "                    \n"
       "ID               fip-3   \n"
       "Address          169.61.1.3   \n"
       "Name             spare   \n"
       "Target           -   \n"
       "Target Type      -   \n"
       "Created          a long while ago   \n"
       "Status           pending   \n"
       "Zone             -   \n"
       "Resource Group   -   \n"},
  };
  for (const auto& c : cases) {
    Harness h;
    h.wire.On("GET", "/floating_ips/x", 200, std::string(c.record));
    ASSERT_TRUE(h.Run(&FloatingIPs::Get, "floating-ip", {"x"}));
    EXPECT_EQ(h.term.out.text, "Getting floating IP x" + std::string(kUser) + c.view);
  }
}

// Get and Set hand the whole response to JSON, so the record sits under "Payload"; Create hands
// over the payload alone, and List prints an array of the collected records.
TEST(FloatingIPs, JSONOfGetAndUpdateIsTheResponseObjectOfReserveAndListTheRecord) {
  // The input puts id first, but the expected texts start with address: the keys come out in
  // alphabetical order, and fields absent from the answer do not appear.
  const std::string record =
      R"({"id":"f","address":"1.2.3.4","created_at":"2019-01-02T03:04:05.000Z"})";
  const std::string record_json =
      "{\n    \"address\": \"1.2.3.4\",\n    \"created_at\": \"2019-01-02T03:04:05.000Z\",\n    "
      "\"id\": \"f\"\n}";
  const std::string wrapped =
      "{\n    \"Payload\": {\n        \"address\": \"1.2.3.4\",\n        \"created_at\": "
      "\"2019-01-02T03:04:05.000Z\",\n        \"id\": \"f\"\n    }\n}";
  struct Case {
    Method method;
    std::string command;
    std::vector<std::string> args;
    Flags flags;
    std::string verb, path, answer;
    int status;
    std::string out;
  };
  // The last row covers an answer with no floating_ips member: the output must be an empty array,
  // not null or nothing.
  const Case cases[] = {
      {&FloatingIPs::Get,
       "floating-ip",
       {"f"},
       {{"json", "true"}},
       "GET",
       "/floating_ips/f",
       record,
       200,
       wrapped},
      {&FloatingIPs::Set,
       "floating-ip-update",
       {"f"},
       {{"json", "true"}, {"name", "n"}},
       "PATCH",
       "/floating_ips/f",
       record,
       200,
       wrapped},
      {&FloatingIPs::Create,
       "floating-ip-reserve",
       {"n"},
       {{"json", "true"}, {"zone", "z"}},
       "POST",
       "/floating_ips",
       record,
       201,
       record_json},
      {&FloatingIPs::List,
       "floating-ips",
       {},
       {{"json", "true"}},
       "GET",
       "/floating_ips",
       "{\"floating_ips\":[" + record + "]}",
       200,
       "[\n    {\n        \"address\": \"1.2.3.4\",\n        \"created_at\": "
       "\"2019-01-02T03:04:05.000Z\",\n"
       "        \"id\": \"f\"\n    }\n]"},
      {&FloatingIPs::List,
       "floating-ips",
       {},
       {{"json", "true"}},
       "GET",
       "/floating_ips",
       "{}",
       200,
       "[]"},
  };
  for (const auto& c : cases) {
    Harness h;
    h.wire.On(c.verb, c.path, c.status, c.answer);
    ASSERT_TRUE(h.Run(c.method, c.command, c.args, c.flags)) << c.command;
    // The comparison is exact, so it also proves that no progress line precedes the JSON.
    EXPECT_EQ(h.term.out.text, c.out) << c.command;
  }
}

// Create follows the presence of its flags and Set follows their values. So reserve with --zone ""
// still sends "zone":{}, while update with --name "" and a nic-id sends the target alone.
TEST(FloatingIPs, ReserveAndUpdateSendTheFlagsGiven) {
  struct Case {
    std::string name;
    Method method;
    std::string command;
    Flags flags;
    std::string path, body, progress;
  };
  const std::string reserve = "Creating floating IP ip-1 in resource group ";
  // The group is chosen in three ways: with no group flag the targeted group gives ID rg-guid and
  // label default, an ID given by flag serves as its own label, and the name dev is looked up as
  // rg-dev.
  const Case cases[] = {
      {"reserve in a zone, targeted group",
       &FloatingIPs::Create,
       "floating-ip-reserve",
       {{"zone", "us-south-1"}},
       "/floating_ips",
       R"({"name":"ip-1","resource_group":{"id":"rg-guid"},"zone":{"name":"us-south-1"}})",
       reserve + "default" + std::string(kUser)},
      {"reserve for an interface, group by id",
       &FloatingIPs::Create,
       "floating-ip-reserve",
       {{"nic-id", "nic-9"}, {"resource-group-id", "rg-x"}},
       "/floating_ips",
       R"({"name":"ip-1","resource_group":{"id":"rg-x"},"target":{"id":"nic-9"}})",
       reserve + "rg-x" + std::string(kUser)},
      {"an empty zone flag still sends its object",
       &FloatingIPs::Create,
       "floating-ip-reserve",
       {{"zone", ""}, {"nic-id", "nic-9"}, {"resource-group-name", "dev"}},
       "/floating_ips",
       R"({"name":"ip-1","resource_group":{"id":"rg-dev"},"target":{"id":"nic-9"},"zone":{}})",
       reserve + "dev" + std::string(kUser)},
      {"update the name",
       &FloatingIPs::Set,
       "floating-ip-update",
       {{"name", "new"}},
       "/floating_ips/ip-1",
       R"({"name":"new"})",
       "Updating floating IP ip-1" + std::string(kUser)},
      {"move to another interface",
       &FloatingIPs::Set,
       "floating-ip-update",
       {{"nic-id", "nic-2"}, {"name", ""}},
       "/floating_ips/ip-1",
       R"({"target":{"id":"nic-2"}})",
       "Updating floating IP ip-1" + std::string(kUser)},
  };
  for (const auto& c : cases) {
    Harness h;
    // Create is answered as a POST with 201, Set as a PATCH with 200; a row for another method
    // would need its own answer here.
    h.wire.On(c.method == &FloatingIPs::Create ? "POST" : "PATCH", c.path,
              c.method == &FloatingIPs::Create ? 201 : 200, R"({"id":"ip-1","name":"ip-1"})");
    ASSERT_TRUE(h.Run(c.method, c.command, {"ip-1"}, c.flags)) << c.name;
    ASSERT_EQ(h.wire.Seen().size(), 1u) << c.name;
    EXPECT_EQ(PathOf(h.wire.Seen()[0]), c.path) << c.name;
    EXPECT_EQ(h.wire.Seen()[0].body, c.body) << c.name;
    // The detail view follows the progress line, so only the start is compared.
    EXPECT_TRUE(h.term.out.text.starts_with(c.progress)) << c.name << ": " << h.term.out.text;
  }
}

// Usage and group errors end with code 1, a FAILED block on the output stream and no request. A
// row should break one rule at a time, or an earlier check answers first: Create tests the
// argument count, then the flags, then the group.
TEST(FloatingIPs, BadInputFailsWithItsMessageAndSendsNothing) {
  struct Case {
    Method method;
    std::string command;
    std::vector<std::string> args;
    Flags flags;
    std::string message;
  };
  // Two arguments fail with the same message as none, since the count must match exactly; an empty
  // zone or name counts as not given.
  const Case cases[] = {
      {&FloatingIPs::Get, "floating-ip", {}, {}, "floating IP id is required"},
      {&FloatingIPs::Get, "floating-ip", {"a", "b"}, {}, "floating IP id is required"},
      {&FloatingIPs::Create,
       "floating-ip-reserve",
       {},
       {{"zone", "z"}},
       "floating IP name is required"},
      {&FloatingIPs::Create,
       "floating-ip-reserve",
       {"n"},
       {{"zone", "z"}, {"nic-id", "i"}},
       "Only one of these flags can be used :zone, nic-id"},
      {&FloatingIPs::Create,
       "floating-ip-reserve",
       {"n"},
       {{"zone", ""}},
       "One of these flags is required: zone, nic-id"},
      {&FloatingIPs::Create,
       "floating-ip-reserve",
       {"n"},
       {{"zone", "z"}, {"resource-group-id", "a"}, {"resource-group-name", "b"}},
       "Only need to specify either '--resource-group-name' or '--resource-group-id'"},
      {&FloatingIPs::Create,
       "floating-ip-reserve",
       {"n"},
       {{"zone", "z"}, {"resource-group-name", "nope"}},
       "No resource group found"},
      {&FloatingIPs::Set, "floating-ip-update", {}, {{"name", "x"}}, "floating IP ID is required"},
      {&FloatingIPs::Set,
       "floating-ip-update",
       {"f"},
       {{"name", ""}},
       "Please pass at least one of the flags"},
      {&FloatingIPs::Set,
       "floating-ip-update",
       {"f"},
       {{"name", "x"}, {"nic-id", "i"}},
       "Only one of these flags can be used :name, nic-id"},
      {&FloatingIPs::Delete,
       "floating-ip-release",
       {"a", "b"},
       {{"force", "true"}},
       "floating IP ID is required"},
  };
  for (const auto& c : cases) {
    Harness h;
    const Result result = h.Run(c.method, c.command, c.args, c.flags);
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(result.error().code, 1);
    EXPECT_EQ(h.term.out.text, "FAILED\n" + c.message + "\n\n");
    EXPECT_TRUE(h.wire.Seen().empty()) << c.message;
  }
}

// A service failure writes to both streams: the command's own sentence goes to the error stream,
// and the service's message, boom, to the output stream after the progress line.
TEST(FloatingIPs, ServiceErrorsGetTheCommandsOwnFailureLineFirst) {
  struct Case {
    Method method;
    std::string command;
    Flags flags;
    std::string verb, path, failed, progress;
  };
  // Paths hold the ID a/..? b as a%2F..%3F%20b: slash, question mark and space are escaped, so the
  // ID stays one path segment and cannot start a query. The progress lines show it unescaped.
  const Case cases[] = {
      {&FloatingIPs::List,
       "floating-ips",
       {},
       "GET",
       "/floating_ips",
       "Failed to list floating IPs.",
       "Listing floating IPs"},
      {&FloatingIPs::Get,
       "floating-ip",
       {},
       "GET",
       "/floating_ips/a%2F..%3F%20b",
       "Failed to get floating IP.",
       "Getting floating IP a/..? b"},
      {&FloatingIPs::Create,
       "floating-ip-reserve",
       {{"zone", "z"}},
       "POST",
       "/floating_ips",
       "Failed to create floating IP.",
       "Creating floating IP a/..? b in resource group default"},
      {&FloatingIPs::Set,
       "floating-ip-update",
       {{"nic-id", "n"}},
       "PATCH",
       "/floating_ips/a%2F..%3F%20b",
       "Failed to update floating IP.",
       "Updating floating IP a/..? b"},
      {&FloatingIPs::Delete,
       "floating-ip-release",
       {{"force", "true"}},
       "DELETE",
       "/floating_ips/a%2F..%3F%20b",
       "Failed to delete floating IP.",
       "Deleting floating IP a/..? b"},
  };
  for (const auto& c : cases) {
    Harness h;
    h.wire.On(c.verb, c.path, 500, R"({"errors":[{"code":"internal","message":"boom"}]})");
    // The same argument goes to each command: an ID for get, update and release, a name for
    // reserve, ignored by list.
    const Result result = h.Run(c.method, c.command, {"a/..? b"}, c.flags);
    ASSERT_FALSE(result) << c.command;
    EXPECT_EQ(result.error().code, 1);
    ASSERT_EQ(h.wire.Seen().size(), 1u) << c.command;
    EXPECT_EQ(PathOf(h.wire.Seen()[0]), c.path) << c.command;
    EXPECT_EQ(h.term.err.text, "FAILED\n" + c.failed + "\n\n") << c.command;
    // The block ends in three newlines, where a usage failure ends in two.
    EXPECT_EQ(h.term.out.text, c.progress + std::string(kUser) + "FAILED\nboom\n\n\n") << c.command;
  }
}

}  // namespace
}  // namespace vt::plugin::commands::kx::network
