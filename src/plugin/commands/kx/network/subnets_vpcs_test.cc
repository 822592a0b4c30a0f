/*
 * Runs the subnet, VPC and floating IP handlers against a fake transport and a terminal kept in
 * strings. A test builds a Harness, queues replies on its wire, calls Run with a command name,
 * arguments and flags, and then compares the printed text and the requests the wire saw. Replies
 * queued for the same verb and path are served in the order they were added, which is how the
 * paging tests feed several pages. Expected texts are exact, down to column padding and blank
 * lines, so a change in layout or wording shows up here. Output piles up within one Harness, so
 * separate runs use separate ones.
 */
#include <gtest/gtest.h>

#include "platform/http/testing/fake_transport.h"
#include "plugin/commands/kx/network/floatingips.h"
#include "plugin/commands/kx/network/strings.h"
#include "plugin/commands/kx/network/subnets.h"
#include "plugin/commands/kx/network/vpcs.h"
#include "plugin/commands/kx/test_support.h"
#include "sdk/stratova/terminal/color.h"

namespace vt::plugin::commands::kx::network {
namespace {

using namespace kx::fakes;  // the handler test doubles, Flags and kUser
using platform::http::testing::FakeTransport;
using platform::http::testing::kTestBaseURL;
using platform::http::testing::PathOf;

// One harness for the three network handlers, which share the transport.
struct Harness {
  // The input text has to be given here, because the terminal is built from it before a command
  // can ask its question.
  explicit Harness(std::string input = "") : term(std::move(input)) {
    // The expected texts hold plain characters only, so colour codes in the output would break the
    // comparisons.
    sdk::stratova::terminal::SetColorOutputForTesting(false);
    InitHeaders();
    // Group names are resolved by the double instead of the service: "dev" gives "rg-dev" and
    // "none" gives an error. The floating IP handler gets no lookup, since Run only uses it for a
    // delete.
    subnets.SetResourceGroupLookup(KXGroupLookup());
    vpcs.SetResourceGroupLookup(KXGroupLookup());
  }
  // Each handler owns its client through a unique_ptr, so each needs one of its own. The clients
  // all sit on the same wire, and so Seen() holds the requests of whichever handler ran.
  std::unique_ptr<client::network::NetworkClient> NewClient() {
    return client::network::NewClient(ctx, wire.Client(), std::string(kTestBaseURL));
  }
  // Runs `command` on the handler that owns it.
  Result Run(std::string_view command, std::vector<std::string> args, Flags flags = {}) {
    // CommandLine aborts the whole process for a name that is not in the catalogue, so a misspelt
    // command never gets as far as the failure at the end of this method.
    const CommandLine line(command);
    const auto c = line.Parse(std::move(args), std::move(flags));
    // The values are member function pointers, applied below to the harness's own handler. The
    // transparent std::less<> lets find take the string_view without first making a std::string.
    static const std::map<std::string, Result (Subnets::*)(const cli::Context&), std::less<>>
        kSubnets = {{"subnets", &Subnets::List},
                    {"subnet", &Subnets::Get},
                    {"subnet-create", &Subnets::Create},
                    {"subnet-update", &Subnets::Set},
                    {"subnet-delete", &Subnets::Delete}};
    static const std::map<std::string, Result (Vpcs::*)(const cli::Context&), std::less<>> kVpcs = {
        {"vpcs", &Vpcs::List},
        {"vpc", &Vpcs::Get},
        {"vpc-create", &Vpcs::Create},
        {"vpc-update", &Vpcs::Set},
        {"vpc-delete", &Vpcs::Delete}};
    if (auto it = kSubnets.find(command); it != kSubnets.end()) return (subnets.*(it->second))(c);
    if (auto it = kVpcs.find(command); it != kVpcs.end()) return (vpcs.*(it->second))(c);
    if (command == "floating-ip-release") return ips.Delete(c);
    // Reached for a catalogue command that has no entry here. The empty Result returned next
    // counts as success, so it is this line that makes the test fail.
    ADD_FAILURE() << "no handler for " << command;
    return {};
  }
  // The order of the members matters: they are initialised from top to bottom, and the handlers
  // take the terminal, the context and clients on the wire. Destruction runs the other way, so the
  // handlers go before what they refer to.
  Terminal term;
  FakePluginContext ctx = kx::fakes::KXUser();
  FakeTransport wire;
  Subnets subnets{term.ui, ctx, NewClient()};
  Vpcs vpcs{term.ui, ctx, NewClient()};
  FloatingIPs ips{term.ui, ctx, NewClient()};
};

// Every reference, both blocks; and nothing but the name.
constexpr std::string_view kFullSubnet =
    R"({"id":"sn-1","name":"main-1","ip_version":"ipv4","ipv4_cidr_block":"10.240.0.0/24",
        "ipv6_cidr_block":"fd00::/64","available_ipv4_address_count":251,"total_ipv4_address_count":256,
        "network_acl":{"id":"acl-12345678","name":"acl"},"public_gateway":{"id":"gw-12345678","name":"gw"},
        "created_at":"2019-06-01T10:00:00+01:00","status":"available",
        "vpc":{"id":"vpc-12345678","name":"main"},"zone":{"name":"us-south-1"},
        "resource_group":{"id":"rg-12345678","name":"default"}})";
// With the other fields missing, this record shows how the views fill gaps: "-" for a reference, 0
// for a count and "a long while ago" for the time.
constexpr std::string_view kBareSubnet = R"({"id":"sn-2","name":"bare"})";

// Both CIDR blocks share one column, parted by a space when both are present and alone otherwise.
// References are cut to the first eight characters of the id followed by "-.", so acl-12345678
// appears as acl(acl-1234-.).
TEST(Subnets, ListJoinsTheBlocksAndShowsShortReferences) {
  Harness h;
  h.wire.On("GET", "/subnets", 200,
            "{\"subnets\":[" + std::string(kFullSubnet) +
                R"(,{"id":"sn-3","name":"v4","ipv4_cidr_block":"10.0.0.0/8","zone":{"name":"z"}},)"
                R"({"id":"sn-4","name":"v6","ipv6_cidr_block":"fd01::/64"}],)"
                R"("next":{"href":"https://vpc.test/v1/subnets?start=p2"}})");
  // Answers the request that the first page's "next" link leads to. It has no link itself, so the
  // listing ends after two requests and sn-2 becomes the last row of the same table.
  h.wire.On("GET", "/subnets", 200, "{\"subnets\":[" + std::string(kBareSubnet) + "]}");
  ASSERT_TRUE(h.Run("subnets", {}));
  EXPECT_EQ(h.wire.Seen().size(), 2u);
  EXPECT_EQ(
      h.term.out.text,
      "Listing subnets" + std::string(kUser) +
          "ID     Name     IPv*   Subnet CIDR               Addresses   ACL               Gateway  "
          "        "
          "Created                         Status      VPC                Zone         Resource "
          "Group   \n"
          "sn-1   main-1   ipv4   10.240.0.0/24 fd00::/64   251/256     acl(acl-1234-.)   "
          "gw(gw-12345-.)   "
          "2019-06-01T10:00:00.000+01:00   available   main(vpc-1234-.)   us-south-1   "
          "default(rg-12345-.)   \n"
          "sn-3   v4              10.0.0.0/8                0/0         -                 -        "
          "        "
          "a long while ago                            -                  z            -   \n"
          "sn-4   v6              fd01::/64                 0/0         -                 -        "
          "        "
          "a long while ago                            -                  -            -   \n"
          "sn-2   bare                                      0/0         -                 -        "
          "        "
          "a long while ago                            -                  -            -   \n");
}

// The detail view prints references with their full ids, unlike the list. For the bare record the
// IPv6 CIDR and Gateway rows vanish, while IPv4 CIDR, ACL, Zone, VPC and Resource Group stay and
// show "-".
TEST(Subnets, DetailViewLeavesOutTheIPv6AndGatewayRowsWhenEmpty) {
  struct Case {
    std::string_view record;
    std::string view;
  };
  const Case cases[] = {
      {kFullSubnet,
       "                    \n"
       "ID               sn-1   \n"
       "Name             main-1   \n"
       "IPv*             ipv4   \n"
       "IPv4 CIDR        10.240.0.0/24   \n"
       "IPv6 CIDR        fd00::/64   \n"
       "Addr available   251   \n"
       "Addr Total       256   \n"
       "ACL              acl(acl-12345678)   \n"
       "Gateway          gw(gw-12345678)   \n"
       "Created          2019-06-01T10:00:00.000+01:00   \n"
       "Status           available   \n"
       "Zone             us-south-1   \n"
       "VPC              main(vpc-12345678)   \n"
       "Resource Group   default(rg-12345678)   \n"},
      {kBareSubnet,
       "                    \n"
       "ID               sn-2   \n"
       "Name             bare   \n"
       "IPv*                \n"
       "IPv4 CIDR        -   \n"
       "Addr available   0   \n"
       "Addr Total       0   \n"
       "ACL              -   \n"
       "Created          a long while ago   \n"
       "Status              \n"
       "Zone             -   \n"
       "VPC              -   \n"
       "Resource Group   -   \n"},
  };
  for (const auto& c : cases) {
    Harness h;
    // The id asked for is "sn" in both cases, while the records carry sn-1 and sn-2. The progress
    // line therefore shows the argument, and the ID row shows what the service returned.
    h.wire.On("GET", "/subnets/sn", 200, std::string(c.record));
    ASSERT_TRUE(h.Run("subnet", {"sn"}));
    EXPECT_EQ(h.term.out.text, "Getting Subnet sn" + std::string(kUser) + c.view);
  }
}

// The vpc-2 record has no is_default field and must read as "no". It also lacks a group and a
// time, which show as "-" and "a long while ago".
TEST(Vpcs, ListAndDetailViewShowDefaultAsYesOrNo) {
  Harness h;
  h.wire.On(
      "GET", "/vpcs", 200,
      R"({"vpcs":[{"id":"vpc-1","name":"main","is_default":true,"created_at":"2019-06-01T10:00:00+01:00",
                "status":"available","resource_group":{"id":"rg-12345678","name":"default"}},
               {"id":"vpc-2","name":"dev"}]})");
  // The list command does not check its argument count, so a stray argument changes neither the
  // request nor the output.
  ASSERT_TRUE(h.Run("vpcs", {"ignored"}));
  EXPECT_EQ(
      h.term.out.text,
      "Listing vpcs" + std::string(kUser) +
          "ID      Name   Default   Created                         Status      Resource Group   \n"
          "vpc-1   main   yes       2019-06-01T10:00:00.000+01:00   available   "
          "default(rg-12345-.)   \n"
          "vpc-2   dev    no        a long while ago                            -   \n");

  // A second harness starts with empty output, so the detail view can be compared as a whole.
  Harness g;
  g.wire.On("GET", "/vpcs/vpc-2", 200, R"({"id":"vpc-2","name":"dev"})");
  ASSERT_TRUE(g.Run("vpc", {"vpc-2"}));
  EXPECT_EQ(g.term.out.text, "Getting vpc vpc-2" + std::string(kUser) +
                                 "                    \n"
                                 "ID               vpc-2   \n"
                                 "Name             dev   \n"
                                 "Default          no   \n"
                                 "Resource Group   -   \n"
                                 "Created          a long while ago   \n"
                                 "Status              \n");
}

// Bodies are compared as text, so the order of the keys counts as well as their values; they are
// expected in alphabetical order.
TEST(Network, CreateAndUpdateSendTheirBodies) {
  struct Case {
    std::string command;
    std::vector<std::string> args;
    Flags flags;
    std::string verb, path, body, progress;
  };
  // Without a group flag the targeted group "rg-guid" is sent, and the name "dev" is sent as
  // "rg-dev". A group id flag that is set but empty is taken as given: the group object is then
  // empty and the progress line ends in a blank label. Ids are escaped into a single path segment,
  // "a b" as a%20b and "..." as %2E%2E%2E, while the progress line shows them as typed.
  const Case cases[] = {
      {"subnet-create",
       {"sn", "vpc-1", "us-south-1"},
       {{"ipv4-cidr-block", "10.0.0.0/24"}},
       "POST",
       "/subnets",
       R"({"ip_version":"ipv4","ipv4_cidr_block":"10.0.0.0/24","name":"sn","resource_group":{"id":"rg-guid"},)"
       R"("vpc":{"id":"vpc-1"},"zone":{"name":"us-south-1"}})",
       "Creating Subnet sn in resource group default"},
      {"subnet-create",
       {"sn", "v", "z"},
       {{"ipv4-cidr-block", "fd00::/64"}, {"resource-group-name", "dev"}},
       "POST",
       "/subnets",
       R"({"ip_version":"ipv4","ipv4_cidr_block":"fd00::/64","name":"sn","resource_group":{"id":"rg-dev"},)"
       R"("vpc":{"id":"v"},"zone":{"name":"z"}})",
       "Creating Subnet sn in resource group dev"},
      {"subnet-update",
       {"a b"},
       {{"name", "new"}},
       "PATCH",
       "/subnets/a%20b",
       R"({"name":"new"})",
       "Updating Subnet a b"},
      {"vpc-create",
       {"v"},
       {},
       "POST",
       "/vpcs",
       R"({"name":"v","resource_group":{"id":"rg-guid"}})",
       "Creating vpc v in resource group default"},
      {"vpc-create",
       {"v"},
       {{"default", "true"}, {"resource-group-id", ""}},
       "POST",
       "/vpcs",
       R"({"is_default":true,"name":"v","resource_group":{}})",
       "Creating vpc v in resource group "},
      {"vpc-update",
       {"..."},
       {{"name", "new"}},
       "PATCH",
       "/vpcs/%2E%2E%2E",
       R"({"name":"new"})",
       "Updating vpc ..."},
  };
  for (const auto& c : cases) {
    Harness h;
    // Creation is answered with 201 and an update with 200. A reply holding just an id is enough
    // for the handler to show the result and succeed.
    h.wire.On(c.verb, c.path, c.verb == "POST" ? 201 : 200, R"({"id":"x"})");
    ASSERT_TRUE(h.Run(c.command, c.args, c.flags)) << c.command << " " << h.term.out.text;
    ASSERT_EQ(h.wire.Seen().size(), 1u) << c.command;
    EXPECT_EQ(PathOf(h.wire.Seen()[0]), c.path) << c.command;
    EXPECT_EQ(h.wire.Seen()[0].body, c.body) << c.command;
    // Only the start of the output is compared, since the view of the returned record follows the
    // progress line.
    EXPECT_TRUE(h.term.out.text.starts_with(c.progress + std::string(kUser))) << h.term.out.text;
  }
}

TEST(Network, TargetedGroupMissingSendsAnEmptyGroupObject) {
  for (const std::string command : {"subnet-create", "vpc-create"}) {
    Harness h;
    // Cleared after the handlers were built, which works because they look at the context when the
    // command runs. Otherwise "rg-guid" would still turn up in the body.
    h.ctx.resource_group = {};
    h.wire.On("POST", command == "vpc-create" ? "/vpcs" : "/subnets", 201, "{}");
    // Both commands get the CIDR flag to keep the call uniform; the VPC handler does not read it.
    ASSERT_TRUE(h.Run(command,
                      command == "vpc-create" ? std::vector<std::string>{"v"}
                                              : std::vector<std::string>{"s", "v", "z"},
                      {{"ipv4-cidr-block", "10.0.0.0/24"}}));
    ASSERT_EQ(h.wire.Seen().size(), 1u);
    EXPECT_NE(h.wire.Seen()[0].body.find(R"("resource_group":{})"), std::string::npos)
        << h.wire.Seen()[0].body;
  }
}

// No reply is queued, and the wire must stay unused: each of these checks comes before the first
// request, and also before the progress line, as the output begins with "FAILED".
TEST(Network, BadInputFailsWithItsMessageAndSendsNothing) {
  struct Case {
    std::string command;
    std::vector<std::string> args;
    Flags flags;
    std::string message;
  };
  // Too many arguments fail just like too few, as with "subnet-update a b". A flag that is set to
  // an empty text counts as missing for the name and the CIDR block. The full stop at the end
  // differs between messages, and the comparison depends on it.
  const Case cases[] = {
      {"subnet", {}, {}, "subnet id is required"},
      {"subnet-update", {"a", "b"}, {{"name", "n"}}, "subnet id is required"},
      {"subnet-update", {"a"}, {{"name", ""}}, "Please pass at least one of the flags"},
      {"subnet-delete", {}, {{"force", "true"}}, "subnet id is required"},
      // The argument count comes before the flags.
      {"subnet-create", {"a", "b"}, {}, "Missing parameters, please check command help"},
      {"subnet-create",
       {"a", "b", "c"},
       {{"ipv4-cidr-block", ""}},
       "--ipv4-cidr-block is required"},
      {"subnet-create",
       {"a", "b", "c"},
       {{"ipv4-cidr-block", "x"}, {"resource-group-name", "none"}},
       "No resource group found"},
      {"vpc", {"a", "b"}, {}, "vpc id is required"},
      {"vpc-create", {}, {}, "vpc name is required."},
      {"vpc-create",
       {"v"},
       {{"resource-group-id", "a"}, {"resource-group-name", "dev"}},
       "Only need to specify either '--resource-group-name' or '--resource-group-id'"},
      {"vpc-update", {}, {{"name", "n"}}, "vpc id is required."},
      {"vpc-update", {"a"}, {}, "Please pass at least one of the flags."},
      {"vpc-delete", {}, {}, "vpc id is required."},
  };
  for (const auto& c : cases) {
    Harness h;
    const Result result = h.Run(c.command, c.args, c.flags);
    ASSERT_FALSE(result) << c.command;
    EXPECT_EQ(result.error().code, 1);
    // The usage message goes to the normal output stream, not to the error stream.
    EXPECT_EQ(h.term.out.text, "FAILED\n" + c.message + "\n\n") << c.command;
    EXPECT_TRUE(h.wire.Seen().empty()) << c.command;
  }
}

// Two streams are involved: the server's own text goes to the normal output, and a line naming the
// failed action goes to the error stream. For subnets just the list writes that second line,
// whereas the five VPC commands each write one.
TEST(Network, ServiceFailuresOfSubnetsHaveNoLineOfTheirOwnExceptTheList) {
  struct Case {
    std::string command;
    std::vector<std::string> args;
    Flags flags;
    std::string verb, path, err;
  };
  const Case cases[] = {
      {"subnets", {}, {}, "GET", "/subnets", "FAILED\nFailed to list subnets.\n\n"},
      {"subnet", {"s"}, {}, "GET", "/subnets/s", ""},
      {"subnet-create", {"s", "v", "z"}, {{"ipv4-cidr-block", "c"}}, "POST", "/subnets", ""},
      {"subnet-update", {"s"}, {{"name", "n"}}, "PATCH", "/subnets/s", ""},
      {"subnet-delete", {"s"}, {{"force", "true"}}, "DELETE", "/subnets/s", ""},
      {"vpcs", {}, {}, "GET", "/vpcs", "FAILED\nFailed to list vpcs.\n\n"},
      {"vpc", {"v"}, {}, "GET", "/vpcs/v", "FAILED\nFailed to get vpc.\n\n"},
      {"vpc-create", {"v"}, {}, "POST", "/vpcs", "FAILED\nFailed to create vpc.\n\n"},
      {"vpc-update",
       {"v"},
       {{"name", "n"}},
       "PATCH",
       "/vpcs/v",
       "FAILED\nFailed to update vpc.\n\n"},
      {"vpc-delete",
       {"v"},
       {{"force", "true"}},
       "DELETE",
       "/vpcs/v",
       "FAILED\nFailed to delete vpc.\n\n"},
  };
  for (const auto& c : cases) {
    Harness h;
    // The body is plain text rather than JSON, so the message is made up of the status code and
    // the raw body.
    h.wire.On(c.verb, c.path, 503, "busy");
    const Result result = h.Run(c.command, c.args, c.flags);
    ASSERT_FALSE(result) << c.command;
    EXPECT_EQ(result.error().code, 1);
    EXPECT_EQ(h.term.err.text, c.err) << c.command;
    // Only the end is compared, because the progress line printed before the request differs from
    // command to command.
    EXPECT_TRUE(h.term.out.text.ends_with(
        "FAILED\nError response from server. Status code: 503; description: busy.\n\n"))
        << c.command << ": " << h.term.out.text;
  }
}

// Two good pages are followed by a failing third. Neither v1 nor v2 may be printed, which shows
// that rows are held back until the last page has arrived. Here the error body is JSON, and its
// message "page lost" is shown without the status code.
TEST(Network, AFailedLaterPagePrintsNothingOfTheEarlierOnes) {
  Harness h;
  h.wire.On("GET", "/vpcs", 200,
            R"({"vpcs":[{"id":"v1"}],"next":{"href":"https://vpc.test/v1/vpcs?start=v2"}})");
  h.wire.On("GET", "/vpcs", 200,
            R"({"vpcs":[{"id":"v2"}],"next":{"href":"https://vpc.test/v1/vpcs?start=v3"}})");
  h.wire.On("GET", "/vpcs", 500, R"({"errors":[{"message":"page lost"}]})");
  const Result result = h.Run("vpcs", {});
  ASSERT_FALSE(result);
  EXPECT_EQ(h.wire.Seen().size(), 3u);
  EXPECT_EQ(h.term.out.text, "Listing vpcs" + std::string(kUser) + "FAILED\npage lost\n\n\n");
  EXPECT_EQ(h.term.err.text, "FAILED\nFailed to list vpcs.\n\n");
}

// A refusal is a success that sends nothing, while an answer that cannot be understood is an error
// with code 1.
TEST(Network, DeletesConfirmUnlessForced) {
  struct Case {
    std::string command;
    std::string input;
    Flags flags;
    int code;  // -1: success
    bool sent;
    std::string out;
    std::string err;  // the exit error's message
  };
  const std::string vpc_q = "This will delete vpc a/b and cannot be undone. Continue?> ";
  const std::string vpc_done =
      "Deleting vpc a/b" + std::string(kUser) + "OK\nvpc a/b is deleted.\n";
  // Answers are accepted in upper or mixed case, and an empty line counts as no. With the force
  // flag no question appears, so empty input is enough. The typed answer is part of the expected
  // output, right after the prompt. The complaint about "maybe" is carried in the returned error
  // and is not printed by the handler.
  const Case cases[] = {
      {"vpc-delete", "", {{"force", "true"}}, -1, true, vpc_done, ""},
      {"vpc-delete", "Y\n", {}, -1, true, vpc_q + "Y\n" + vpc_done, ""},
      {"vpc-delete", "YES\n", {}, -1, true, vpc_q + "YES\n" + vpc_done, ""},
      {"vpc-delete", "\n", {}, -1, false, vpc_q + "\nAborted.\n", ""},
      {"vpc-delete", "No\n", {}, -1, false, vpc_q + "No\nAborted.\n", ""},
      {"vpc-delete",
       "maybe\n",
       {},
       1,
       false,
       vpc_q + "maybe\n",
       "input must be 'y', 'n', 'yes' or 'no'"},
      {"subnet-delete",
       "",
       {{"force", "true"}},
       -1,
       true,
       "Deleting Subnet a/b" + std::string(kUser) + "OK\nSubnet a/b is deleted.\n",
       ""},
      {"subnet-delete",
       "n\n",
       {},
       -1,
       false,
       "This will delete Subnet a/b and cannot be undone. Continue?> n\nAborted.\n",
       ""},
      {"floating-ip-release",
       "y\n",
       {},
       -1,
       true,
       "This will delete Floating IP a/b and cannot be undone. Continue?> y\n"
       "Deleting floating IP a/b" +
           std::string(kUser) + "OK\nFloating IP a/b is deleted.\n",
       ""},
  };
  for (const auto& c : cases) {
    Harness h(c.input);
    // The slash in the id must be escaped as %2F; left as it is, it would split the id into two
    // path segments. The messages still show a/b.
    const std::string path = c.command == "vpc-delete"      ? "/vpcs/a%2Fb"
                             : c.command == "subnet-delete" ? "/subnets/a%2Fb"
                                                            : "/floating_ips/a%2Fb";
    // The reply is queued even where no request is expected, so a delete sent by mistake would
    // succeed and be caught by the count of requests below.
    h.wire.On("DELETE", path, 204);
    const Result result = h.Run(c.command, {"a/b"}, c.flags);
    if (c.code < 0) {
      EXPECT_TRUE(result) << c.command << " " << c.input;
    } else {
      // Has to be an ASSERT, since reading error() from a successful result is not allowed.
      ASSERT_FALSE(result) << c.command << " " << c.input;
      EXPECT_EQ(result.error().code, c.code);
      EXPECT_EQ(result.error().message, c.err);
    }
    EXPECT_EQ(h.wire.Seen().size(), c.sent ? 1u : 0u) << c.command << " " << c.input;
    if (c.sent) {
      EXPECT_EQ(PathOf(h.wire.Seen()[0]), path);
    }
    EXPECT_EQ(h.term.out.text, c.out) << c.command << " " << c.input;
  }
}

}  // namespace
}  // namespace vt::plugin::commands::kx::network
