// The instance methods on network interfaces, their floating IPs and
// volume attachments, over the real compute client and a scripted wire.

#include <gtest/gtest.h>

#include "platform/fake_file_system.h"
#include "platform/http/testing/fake_transport.h"
#include "plugin/commands/kx/compute/instances.h"
#include "plugin/commands/kx/compute/strings.h"
#include "plugin/commands/kx/test_support.h"
#include "sdk/stratova/terminal/color.h"

namespace vt::plugin::commands::kx::compute {
namespace {

using namespace kx::fakes;  // the handler test doubles, Flags and kUser
using platform::http::testing::FakeTransport;
using platform::http::testing::kTestBaseURL;
using platform::http::testing::PathOf;
using Method = Result (Instances::*)(const cli::Context&);

// The flags of the methods that no catalogue command calls.
cli::Command Uncatalogued(std::string name) {
  // One command serves create-interface, create-volume-attachment, delete-interface and
  // delete-volume-attachment, so it declares the flags of both kinds: the create cases pass ipv4
  // and its neighbours, the removal cases pass force.
  cli::Command c;
  c.name = std::move(name);
  c.flags = {cli::StringFlag("ipv4", ""),
             cli::StringFlag("ipv6", ""),
             cli::StringFlag("secondary-addresses", ""),
             cli::StringFlag("security-group-ids", ""),
             cli::BoolFlag("json", ""),
             cli::BoolFlag("force, f", "")};
  return c;
}

// Runs one Instances method with a real client above a scripted transport, so a test can check the
// HTTP request and the printed text together. The input string is what the user types at a prompt.
// Each case builds its own harness, so that output and recorded requests start out empty.
struct Harness {
  explicit Harness(std::string input = "") : term(std::move(input)) {
    // Both calls come before a method runs: expected texts hold no colour codes, and the views
    // need their header labels.
    sdk::stratova::terminal::SetColorOutputForTesting(false);
    InitHeaders();
  }
  // `command` of the catalogue, or one of the uncatalogued methods by a
  // name of its own.
  Result Run(Method method, std::string_view command, std::vector<std::string> args,
             Flags flags = {}) {
    // Marks each passed flag as set whatever its value, so {"name", ""} reaches the method as set
    // but empty. It is built before flags is moved into the Context below.
    std::map<std::string, bool, std::less<>> set;
    for (const auto& [name, value] : flags) set[name] = true;
    // The prefix decides where the command comes from: instance-network-interface is looked up in
    // the catalogue, create-interface gets the shared flag set. A new uncatalogued name must
    // therefore not begin with "instance-".
    const cli::Command cmd = command.starts_with("instance-") ? CommandLine(command).command
                                                              : Uncatalogued(std::string(command));
    // Calls the member pointer on this harness's own object. cmd is a local that outlives the
    // call, while the arguments and flags are given away to the Context.
    return (instances.*
            method)(cli::Context(cmd, std::move(args), std::move(flags), std::move(set)));
  }
  // The order of the members matters: instances comes last because its initialiser uses term, ctx,
  // wire and files, and being last it is also destroyed before them.
  Terminal term;
  FakePluginContext ctx = kx::fakes::KXUser();
  platform::FakeFileSystem files;
  FakeTransport wire;
  Instances instances{term.ui, ctx,
                      client::compute::NewClient(ctx, wire.Client(), std::string(kTestBaseURL)),
                      files};
};

// Fills the fields that the views treat specially: a subnet with an id longer than eight
// characters, three secondary addresses, and a null between two security groups.
constexpr std::string_view kFullNic =
    R"({"id":"nic-1","name":"eth0","type":"primary","port_speed":1000,"primary_ipv4_address":"10.0.0.4",
        "subnet":{"id":"sn-12345678","name":"main-1"},"floating_ips":[{"id":"f1","name":"ip"}],
        "secondary_addresses":["10.0.0.5","10.0.0.6","10.0.0.7"],
        "security_groups":[{"id":"sg-1","name":"web"},null,{"id":"sg-2","name":"ssh"}],
        "status":"available","created_at":"2019-05-06T09:00:00+02:00"})";
// Leaves out the type, speed, address, subnet and date. Its floating_ips is present but empty,
// which must look like no floating IPs at all.
constexpr std::string_view kBareNic = R"({"id":"nic-2","name":"eth1","floating_ips":[]})";

TEST(InstanceInterfaces, ListAndDetailViews) {
  {
    Harness h;
    h.wire.On(
        "GET", "/instances/i-1/network_interfaces", 200,
        "{\"network_interfaces\":[" + std::string(kFullNic) + "," + std::string(kBareNic) + "]}");
    ASSERT_TRUE(h.Run(&Instances::ListInterfaces, "instance-network-interfaces", {"i-1"}));
    // The table cuts the subnet id to eight characters and adds "-.", so sn-12345678 becomes
    // sn-12345-. here. Floating IPs are not spelled out: a filled list shows {...} and an empty
    // one a dash.
    EXPECT_EQ(
        h.term.out.text,
        "Listing network interfaces of instance i-1" + std::string(kUser) +
            "ID      Name   Type      Subnet               Primary Address   Speed   FloatIPs   "
            "Created                         Status   \n"
            "nic-1   eth0   primary   main-1(sn-12345-.)   10.0.0.4          1000    {...}      "
            "2019-05-06T09:00:00.000+02:00   available   \n"
            "nic-2   eth1             -                                      0       -          "
            "a long while ago                   \n");
  }
  struct Case {
    std::string_view record;
    std::string view;
  };
  // A field with several values takes one line for each and prints its label on the first: three
  // addresses give three lines, and the null group keeps its place as a dash. For the bare record
  // those two fields vanish altogether, while the subnet row stays with a dash. The subnet id is
  // shown in full in this view.
  const Case cases[] = {
      {kFullNic,
       "                       \n"
       "ID                  nic-1   \n"
       "Name                eth0   \n"
       "Type                primary   \n"
       "Subnet              main-1(sn-12345678)   \n"
       "Speed               1000   \n"
       "Primary V4          10.0.0.4   \n"
       "Secondary Address   10.0.0.5   \n"
       "                    10.0.0.6   \n"
       "                    10.0.0.7   \n"
       "Security Groups     web(sg-1)   \n"
       "                    -   \n"
       "                    ssh(sg-2)   \n"
       "Status              available   \n"
       "Created             2019-05-06T09:00:00.000+02:00   \n"},
      {kBareNic,
       "                \n"
       "ID           nic-2   \n"
       "Name         eth1   \n"
       "Type            \n"
       "Subnet       -   \n"
       "Speed        0   \n"
       "Primary V4      \n"
       "Status          \n"
       "Created      a long while ago   \n"},
  };
  for (const auto& c : cases) {
    Harness h;
    // The path uses the id n although the record calls itself nic-1 or nic-2. The progress line
    // must show what was asked for and the view what came back.
    h.wire.On("GET", "/instances/i-1/network_interfaces/n", 200, std::string(c.record));
    ASSERT_TRUE(h.Run(&Instances::GetInterface, "instance-network-interface", {"i-1", "n"}));
    EXPECT_EQ(h.term.out.text,
              "Getting network interface n of instance i-1" + std::string(kUser) + c.view);
  }
}

// This target carries a primary_ipv4_address and is shown as type intf; the target of the next
// record has none and is shown as gw.
constexpr std::string_view kInterfaceIP =
    R"({"id":"fip-1","address":"169.61.1.1","name":"web-ip","status":"available",
        "created_at":"2019-01-02T03:04:05+01:00",
        "target":{"id":"0717-nic-primary","name":"eth0","primary_ipv4_address":"10.0.0.4"},
        "zone":{"name":"us-south-1"},"resource_group":{"id":"rg-12345678","name":"default"}})";
constexpr std::string_view kGatewayIP =
    R"({"id":"fip-2","address":"169.61.1.2","name":"gw-ip","target":{"id":"gw-1","name":"gw"}})";
// Has no target, the third case, and also lacks the name, status, zone and group, so it shows
// which blanks become dashes and which stay empty.
constexpr std::string_view kUnboundIP = R"({"id":"fip-3","address":"169.61.1.3"})";

TEST(InstanceInterfaceFloatingIPs, ListAndDetailViews) {
  {
    Harness h;
    h.wire.On("GET", "/instances/i-1/network_interfaces/n-1/floating_ips", 200,
              "{\"floating_ips\":[" + std::string(kInterfaceIP) + "," + std::string(kGatewayIP) +
                  "," + std::string(kUnboundIP) + "]}");
    ASSERT_TRUE(h.Run(&Instances::ListInterfaceFloatingIP,
                      "instance-network-interface-floating-ips", {"i-1", "n-1"}));
    // Ids are cut to eight characters before "-." is added, so 0717-nic-primary becomes 0717-nic-.
    // and the short gw-1 is kept whole as gw-1-. in the same form. The type cell of an interface
    // also carries its address in parentheses; a gateway has no address to add.
    EXPECT_EQ(h.term.out.text, "Listing floatingips of instance i-1" + std::string(kUser) +
                                   "ID      Address      Name     Target             Target Type   "
                                   "    Created                         "
                                   "Status      Zone         Resource Group   \n"
                                   "fip-1   169.61.1.1   web-ip   eth0(0717-nic-.)   intf "
                                   "(10.0.0.4)   2019-01-02T03:04:05.000+01:00   "
                                   "available   us-south-1   default(rg-12345-.)   \n"
                                   "fip-2   169.61.1.2   gw-ip    gw(gw-1-.)         gw            "
                                   "    a long while ago                "
                                   "            -            -   \n"
                                   "fip-3   169.61.1.3            -                  -             "
                                   "    a long while ago                "
                                   "            -            -   \n");
  }
  struct Case {
    std::string_view record;
    std::string rows;  // from Target on
  };
  // The target id stays shortened even in the detail view, while the resource group id is shown in
  // full. A gateway gets a dash for its target address.
  const Case cases[] = {
      {kInterfaceIP,
       "Target           eth0(0717-nic-.)   \n"
       "Target Type      intf   \n"
       "Target IP        10.0.0.4   \n"
       "Created          2019-01-02T03:04:05.000+01:00   \n"
       "Status           available   \n"
       "Zone             us-south-1   \n"
       "Resource Group   default(rg-12345678)   \n"},
      {kGatewayIP,
       "Target           gw(gw-1-.)   \n"
       "Target Type      gw   \n"
       "Target IP        -   \n"
       "Created          a long while ago   \n"
       "Status              \n"
       "Zone             -   \n"
       "Resource Group   -   \n"},
      // Unlike the floating-ip command, the row stays, with an empty cell.
      {kUnboundIP,
       "Target           -   \n"
       "Target Type      -   \n"
       "Target IP           \n"
       "Created          a long while ago   \n"
       "Status              \n"
       "Zone             -   \n"
       "Resource Group   -   \n"},
  };
  for (const auto& c : cases) {
    Harness h;
    h.wire.On("GET", "/instances/i/network_interfaces/n/floating_ips/a", 200,
              std::string(c.record));
    ASSERT_TRUE(h.Run(&Instances::GetInterfaceFloatingIP, "instance-network-interface-floating-ip",
                      {"i", "n", "a"}));
    const std::string& out = h.term.out.text;
    // The search finds the start of the Target row, and the rows above it are not compared. The
    // assertion has to come before substr, which throws when given npos.
    const size_t target = out.find("Target ");
    ASSERT_NE(target, std::string::npos) << out;
    EXPECT_EQ(out.substr(target), c.rows);
    EXPECT_TRUE(out.starts_with("Getting floatingip a of instance i" + std::string(kUser))) << out;
  }
}

// The second attachment has no volume, status or type: the missing volume shows a dash, the two
// missing strings leave blanks. The table shortens the volume id from vol-12345678 to vol-1234-.
// and the detail view keeps it whole.
TEST(InstanceVolumeAttachments, ListAndDetailViews) {
  const std::string attachments =
      R"({"volume_attachments":[{"id":"va-1","name":"boot","type":"boot","status":"attached",
          "created_at":"2019-05-06T09:00:00+02:00","volume":{"id":"vol-12345678","name":"bootvol"}},
         {"id":"va-2","name":"data"}]})";
  Harness h;
  h.wire.On("GET", "/instances/i-1/volume_attachments", 200, attachments);
  ASSERT_TRUE(h.Run(&Instances::ListVolAttachments, "instance-volume-attachments", {"i-1"}));
  EXPECT_EQ(
      h.term.out.text,
      "Listing Vdisks of instance i-1" + std::string(kUser) +
          "ID     Name   Volume                Created                         Status     Type   \n"
          "va-1   boot   bootvol(vol-1234-.)   2019-05-06T09:00:00.000+02:00   attached   boot   \n"
          "va-2   data   -                     a long while ago                              \n");

  // A second harness keeps the table printed above out of the text compared here.
  Harness g;
  g.wire.On("GET", "/instances/i-1/volume_attachments/va-1", 200,
            R"({"id":"va-1","name":"boot","type":"boot","status":"attached",
                "created_at":"2019-05-06T09:00:00+02:00","volume":{"id":"vol-12345678","name":"bootvol"}})");
  ASSERT_TRUE(g.Run(&Instances::GetVolAttachment, "instance-volume-attachment", {"i-1", "va-1"}));
  EXPECT_EQ(g.term.out.text, "Getting Vdisk va-1 of instance i-1" + std::string(kUser) +
                                 "             \n"
                                 "ID        va-1   \n"
                                 "Name      boot   \n"
                                 "Volume    bootvol(vol-12345678)   \n"
                                 "Status    attached   \n"
                                 "Created   2019-05-06T09:00:00.000+02:00   \n"
                                 "Type      boot   \n");
}

// These lists keep the difference between a missing key and an empty array: {} prints null and an
// empty floating_ips prints []. The image list, by contrast, prints [] for both. No progress line
// may appear, or the output would not be JSON.
TEST(InstanceAttachments, ListJSONIsTheListAloneOrNull) {
  struct Case {
    Method method;
    std::string command;
    std::vector<std::string> args;
    std::string path, answer, out;
  };
  // The first reply has no created_at, yet the output does: an unset date is written as the year
  // 0001 rather than left out.
  const Case cases[] = {
      {&Instances::ListInterfaces,
       "instance-network-interfaces",
       {"i"},
       "/instances/i/network_interfaces",
       R"({"network_interfaces":[{"id":"n"}]})",
       "[\n    {\n        \"created_at\": \"0001-01-01T00:00:00.000Z\",\n"
       "        \"id\": \"n\"\n    }\n]"},
      {&Instances::ListInterfaces,
       "instance-network-interfaces",
       {"i"},
       "/instances/i/network_interfaces",
       "{}",
       "null"},
      {&Instances::ListInterfaceFloatingIP,
       "instance-network-interface-floating-ips",
       {"i", "n"},
       "/instances/i/network_interfaces/n/floating_ips",
       R"({"floating_ips":[]})",
       "[]"},
      {&Instances::ListInterfaceFloatingIP,
       "instance-network-interface-floating-ips",
       {"i", "n"},
       "/instances/i/network_interfaces/n/floating_ips",
       "{}",
       "null"},
      {&Instances::ListVolAttachments,
       "instance-volume-attachments",
       {"i"},
       "/instances/i/volume_attachments",
       "{}",
       "null"},
  };
  for (const auto& c : cases) {
    Harness h;
    h.wire.On("GET", c.path, 200, c.answer);
    // The json flag goes through Run like one typed by the user, so it counts as set and has the
    // value true.
    ASSERT_TRUE(h.Run(c.method, c.command, c.args, {{"json", "true"}})) << c.command;
    EXPECT_EQ(h.term.out.text, c.out) << c.command;
  }
}

// Each case pins down the verb, the escaped path and the exact body. An id containing a slash must
// not add a path segment, and a question mark in it must not begin a query.
TEST(InstanceAttachments, RequestsCarryTheirIdsAsOneSegmentAndTheirBodies) {
  struct Case {
    std::string name;
    Method method;
    std::string command;
    std::vector<std::string> args;
    Flags flags;
    std::string verb, path, body;
    int status;
  };
  // Holds a slash, a space, a question mark and trailing dots. In the escaped form the first three
  // become %2F, %20 and %3F, while the dots stay because the segment has other characters too.
  const std::string odd = "a/b ?..";
  const std::string esc = "a%2Fb%20%3F..";
  // An id made of dots alone is escaped in full, so "..." becomes %2E%2E%2E and can't be taken for
  // a relative path step. For the interface with every flag, the empty ipv6 value is left out of
  // the body, but the empty item between two commas in secondary-addresses is kept, giving three
  // entries. The group id rg-guid is no argument or flag; it comes from the context. An attachment
  // update without a name sends {}, where an interface update would be refused.
  const Case cases[] = {
      {"rename an interface",
       &Instances::InterfaceSet,
       "instance-network-interface-update",
       {odd, "..."},
       {{"name", "eth9"}},
       "PATCH",
       "/instances/" + esc + "/network_interfaces/%2E%2E%2E",
       R"({"name":"eth9"})",
       201},
      {"bind a floating IP",
       &Instances::AddInterfaceFloatingIP,
       "instance-network-interface-floating-ip-add",
       {"i", odd, "1.2.3.4"},
       {},
       "PUT",
       "/instances/i/network_interfaces/" + esc + "/floating_ips/1.2.3.4",
       "",
       201},
      {"rename an attachment",
       &Instances::VolAttachmentSet,
       "instance-volume-attachment-update",
       {"i", odd},
       {{"name", "data"}},
       "PATCH",
       "/instances/i/volume_attachments/" + esc,
       R"({"name":"data"})",
       201},
      {"an attachment update without a name still goes out",
       &Instances::VolAttachmentSet,
       "instance-volume-attachment-update",
       {"i", "v"},
       {},
       "PATCH",
       "/instances/i/volume_attachments/v",
       "{}",
       201},
      {"create an interface with every flag",
       &Instances::CreateInterface,
       "create-interface",
       {"eth1", "i", "sn-1", "100"},
       {{"ipv4", "10.0.0.9"},
        {"ipv6", ""},
        {"secondary-addresses", "10.0.0.10,,10.0.0.11"},
        {"security-group-ids", "sg-1,sg-2"}},
       "POST",
       "/instances/i/network_interfaces",
       R"({"name":"eth1","port_speed":100,"primary_ipv4_address":"10.0.0.9","resource_group":{"id":"rg-guid"},)"
       R"("secondary_addresses":["10.0.0.10","","10.0.0.11"],"security_groups":[{"id":"sg-1"},{"id":"sg-2"}],)"
       R"("subnet":{"id":"sn-1"}})",
       201},
      {"a port speed of 0 is left out",
       &Instances::CreateInterface,
       "create-interface",
       {"eth1", "i", "sn-1", "0"},
       {},
       "POST",
       "/instances/i/network_interfaces",
       R"({"name":"eth1","resource_group":{"id":"rg-guid"},"subnet":{"id":"sn-1"}})",
       201},
      {"attach a volume",
       &Instances::CreateVolAttachment,
       "create-volume-attachment",
       {"data", "i", "vol-1"},
       {},
       "POST",
       "/instances/i/volume_attachments",
       R"({"name":"data","volume":{"id":"vol-1"}})",
       201},
  };
  for (const auto& c : cases) {
    Harness h;
    // One small reply serves create, rename and bind alike, since the printed view is not compared
    // here. The output is still added to the failure text below, because it holds the error
    // message.
    h.wire.On(c.verb, c.path, c.status, R"({"id":"x"})");
    ASSERT_TRUE(h.Run(c.method, c.command, c.args, c.flags)) << c.name << ": " << h.term.out.text;
    // Asserted rather than expected, because the checks that follow index the first request. It
    // also catches a method that sends a second one.
    ASSERT_EQ(h.wire.Seen().size(), 1u) << c.name;
    EXPECT_EQ(h.wire.Seen()[0].method, c.verb) << c.name;
    EXPECT_EQ(PathOf(h.wire.Seen()[0]), c.path) << c.name;
    EXPECT_EQ(h.wire.Seen()[0].body, c.body) << c.name;
  }
}

// Without a targeted group the body still holds resource_group, as an empty object, and the
// progress line has nothing where the group name would be.
TEST(InstanceAttachments, CreateInterfaceWithoutATargetedGroupSendsAnEmptyGroup) {
  Harness h;
  // Cleared after the harness has built instances, so the method must read the group when it runs,
  // not when it is constructed.
  h.ctx.resource_group = {};
  h.wire.On("POST", "/instances/i/network_interfaces", 201, R"({"id":"n","name":"eth1"})");
  ASSERT_TRUE(h.Run(&Instances::CreateInterface, "create-interface", {"eth1", "i", "sn", "10"}));
  ASSERT_EQ(h.wire.Seen().size(), 1u);
  EXPECT_EQ(h.wire.Seen()[0].body,
            R"({"name":"eth1","port_speed":10,"resource_group":{},"subnet":{"id":"sn"}})");
  EXPECT_TRUE(h.term.out.text.starts_with(
      "Creating network interface eth1 for instance i in resource group " + std::string(kUser)))
      << h.term.out.text;
}

// Argument counts are exact, so an extra argument is refused like a missing one. Each failure must
// print its own message and stop before the transport is used.
TEST(InstanceAttachments, BadInputFailsWithItsMessageAndSendsNothing) {
  struct Case {
    Method method;
    std::string command;
    std::vector<std::string> args;
    Flags flags;
    std::string message;
  };
  // An interface update with an empty name fails as if no flag had been passed. A port speed of
  // 100Mbps is refused although it begins with digits, so the whole argument has to be a number.
  // The removal cases set force, which leaves the argument count as the reason for failing.
  const Case cases[] = {
      {&Instances::ListInterfaces,
       "instance-network-interfaces",
       {},
       {},
       "instance id is required."},
      {&Instances::ListInterfaces,
       "instance-network-interfaces",
       {"i", "n"},
       {},
       "instance id is required."},
      {&Instances::GetInterface,
       "instance-network-interface",
       {"i"},
       {},
       "instance id and interface id are required."},
      {&Instances::InterfaceSet,
       "instance-network-interface-update",
       {"i"},
       {{"name", "x"}},
       "instance id and interface id are required."},
      {&Instances::InterfaceSet,
       "instance-network-interface-update",
       {"i", "n"},
       {},
       "Please pass at least one of the flags."},
      {&Instances::InterfaceSet,
       "instance-network-interface-update",
       {"i", "n"},
       {{"name", ""}},
       "Please pass at least one of the flags."},
      {&Instances::CreateInterface,
       "create-interface",
       {"eth1", "i", "sn"},
       {},
       "Missing required parameters, please check help."},
      {&Instances::CreateInterface,
       "create-interface",
       {"eth1", "i", "sn", "100Mbps"},
       {},
       "port speed should be a number in Mbps. eg: 100."},
      {&Instances::DeleteInterface,
       "delete-interface",
       {"i"},
       {{"force", "true"}},
       "instance id and interface id are required."},
      {&Instances::ListInterfaceFloatingIP,
       "instance-network-interface-floating-ips",
       {"i"},
       {},
       "instance id and nic id are required."},
      {&Instances::GetInterfaceFloatingIP,
       "instance-network-interface-floating-ip",
       {"i", "n"},
       {},
       "instance id, nic id and address are required."},
      {&Instances::AddInterfaceFloatingIP,
       "instance-network-interface-floating-ip-add",
       {"i", "n"},
       {},
       "instance id, nic id and address are required."},
      {&Instances::RemoveInterfaceFloatingIP,
       "instance-network-interface-floating-ip-remove",
       {"i", "n"},
       {{"force", "true"}},
       "instance id, nic id and address are required."},
      {&Instances::ListVolAttachments,
       "instance-volume-attachments",
       {},
       {},
       "instance id is required."},
      {&Instances::GetVolAttachment,
       "instance-volume-attachment",
       {"i"},
       {},
       "instance id and attachment id are required."},
      {&Instances::VolAttachmentSet,
       "instance-volume-attachment-update",
       {"i", "v", "x"},
       {{"name", "n"}},
       "instance id and attachment id are required."},
      {&Instances::CreateVolAttachment,
       "create-volume-attachment",
       {"data", "i"},
       {},
       "Required parameters are missing, please see help."},
      {&Instances::DeleteVolAttachment,
       "delete-volume-attachment",
       {"i"},
       {{"force", "true"}},
       "instance id and attachment id are required."},
  };
  for (const auto& c : cases) {
    // A "y" is waiting in case a method asks a question. The exact output below then shows that
    // arguments are checked before any prompt, since a question would appear in the text.
    Harness h("y\n");
    const Result result = h.Run(c.method, c.command, c.args, c.flags);
    ASSERT_FALSE(result) << c.command;
    EXPECT_EQ(result.error().code, 1);
    EXPECT_EQ(h.term.out.text, "FAILED\n" + c.message + "\n\n") << c.command;
    EXPECT_TRUE(h.wire.Seen().empty()) << c.command;
  }
}

// Covers the three ways through a removal: forced, confirmed and declined. A declined one still
// returns success; it differs by sending nothing and printing "Aborted."
TEST(InstanceAttachments, RemovalsConfirmUnlessForced) {
  struct Case {
    Method method;
    std::string command;
    std::vector<std::string> args;
    std::string input;
    Flags flags;
    std::string path;
    bool sent;
    std::string out;
  };
  // The forced cases give no input, so a prompt would have nothing to read. Both "no" and "n"
  // decline, and so does a bare line break, which makes refusal the default. The typed answer is
  // echoed after "> " and is therefore part of the expected text.
  const Case cases[] = {
      {&Instances::RemoveInterfaceFloatingIP,
       "instance-network-interface-floating-ip-remove",
       {"i", "n", "1.2.3.4"},
       "",
       {{"force", "true"}},
       "/instances/i/network_interfaces/n/floating_ips/1.2.3.4",
       true,
       "Deleting floatingip 1.2.3.4 from instance i" + std::string(kUser) +
           "OK\nFloatingip 1.2.3.4 is deleted.\n"},
      {&Instances::RemoveInterfaceFloatingIP,
       "instance-network-interface-floating-ip-remove",
       {"i", "n", "1.2.3.4"},
       "no\n",
       {},
       "/instances/i/network_interfaces/n/floating_ips/1.2.3.4",
       false,
       "This will delete floatingip 1.2.3.4 and cannot be undone. Continue?> no\nAborted.\n"},
      {&Instances::DeleteInterface,
       "delete-interface",
       {"i", "n"},
       "yes\n",
       {},
       "/instances/i/network_interfaces/n",
       true,
       "This will delete network interface n and cannot be undone. Continue?> yes\n"
       "Deleting network interface n from instance i" +
           std::string(kUser) + "OK\nNetwork interface n is deleted.\n"},
      {&Instances::DeleteInterface,
       "delete-interface",
       {"i", "n"},
       "n\n",
       {},
       "/instances/i/network_interfaces/n",
       false,
       "This will delete network interface n and cannot be undone. Continue?> n\nAborted.\n"},
      {&Instances::DeleteVolAttachment,
       "delete-volume-attachment",
       {"i", "v"},
       "",
       {{"force", "true"}},
       "/instances/i/volume_attachments/v",
       true,
       "Deleting Vdisk v from instance i" + std::string(kUser) + "OK\nvdisk v is deleted.\n"},
      {&Instances::DeleteVolAttachment,
       "delete-volume-attachment",
       {"i", "v"},
       "\n",
       {},
       "/instances/i/volume_attachments/v",
       false,
       "This will delete Vdisk v and cannot be undone. Continue?> \nAborted.\n"},
  };
  for (const auto& c : cases) {
    Harness h(c.input);
    // The route is scripted for declined cases too, so the request count below, and not a failed
    // lookup, tells whether something was sent.
    h.wire.On("DELETE", c.path, 204);
    ASSERT_TRUE(h.Run(c.method, c.command, c.args, c.flags)) << c.command << " " << c.input;
    EXPECT_EQ(h.wire.Seen().size(), c.sent ? 1u : 0u) << c.command << " " << c.input;
    EXPECT_EQ(h.term.out.text, c.out) << c.command << " " << c.input;
  }

  // An answer outside the four accepted words is an error, not an abort. Its message travels in
  // the result. No route is scripted, as no request may follow.
  Harness h("perhaps\n");
  const Result result = h.Run(&Instances::RemoveInterfaceFloatingIP,
                              "instance-network-interface-floating-ip-remove", {"i", "n", "a"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, 1);
  EXPECT_EQ(result.error().message, "input must be 'y', 'n', 'yes' or 'no'");
  EXPECT_TRUE(h.wire.Seen().empty());
}

// The message is taken out of the JSON error body of the 404 reply and printed below the progress
// line, which has already been written by then. Unlike a failed image list, there is no summary on
// the error stream.
TEST(InstanceAttachments, ServiceErrorsShowTheirTextAfterTheProgressLine) {
  Harness h;
  h.wire.On("GET", "/instances/gone/volume_attachments", 404,
            R"({"errors":[{"code":"not_found","message":"Instance not found"}]})");
  const Result result =
      h.Run(&Instances::ListVolAttachments, "instance-volume-attachments", {"gone"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, 1);
  EXPECT_EQ(h.term.out.text, "Listing Vdisks of instance gone" + std::string(kUser) +
                                 "FAILED\nInstance not found\n\n\n");
  EXPECT_EQ(h.term.err.text, "");
}

}  // namespace
}  // namespace vt::plugin::commands::kx::compute
