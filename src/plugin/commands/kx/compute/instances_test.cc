/*
 * Runs the instance commands against a fake compute client, a fake file system and a captured
 * terminal, and compares exact output, request bodies and exit codes. A test builds a Harness,
 * sets the On... handler of the request it expects, parses a command line and calls the command
 * method with it. Handlers record what was sent in local variables, which the test checks after
 * the call returns. The paging test at the end works differently: it drives the generated client
 * over HTTP against a loopback server, to see when the request for the following page leaves.
 */
#include "plugin/commands/kx/compute/instances.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "client/compute/compute_client.h"
#include "platform/fake_file_system.h"
#include "platform/http/testing/loopback_server.h"
#include "plugin/commands/kx/compute/fake_compute_client.h"
#include "plugin/commands/kx/compute/strings.h"
#include "plugin/commands/kx/test_support.h"
#include "sdk/stratova/terminal/color.h"

namespace vt::plugin::commands::kx::compute {
namespace {

using fakes::FakeComputeClient;
using kx::fakes::CommandLine;
using kx::fakes::FakePluginContext;
using kx::fakes::KXGroupLookup;
using kx::fakes::Terminal;
namespace cc = client::compute;
using Flags = std::map<std::string, std::string, std::less<>>;
using Method = Result (Instances::*)(const cli::Context&);

// Decodes a literal into a model so that handlers can reply with readable JSON. A literal that
// does not decode is reported with EXPECT and yields an empty T, because gtest's ASSERT macros
// return without a value and so cannot stand in a function that returns one.
template <class T>
T FromJSON(std::string_view json) {
  auto v = models::Decode<T>(json);
  EXPECT_TRUE(v.has_value()) << json << ": " << (v ? "" : v.error().message);
  return v ? std::move(*v) : T{};
}

// Everything one command run needs. Loops build a fresh one for each case, so output text,
// recorded calls and pending input do not leak from case to case. Colour is switched off in the
// constructor because the tests compare plain text, and escape codes would break the column
// counts.
struct Harness {
  explicit Harness(std::string input = "") : term(std::move(input)) {
    sdk::stratova::terminal::SetColorOutputForTesting(false);
    InitHeaders();
    // Replaces the lookup of resource groups, so Create can turn a group name into an id without a
    // service. With it the name dev becomes rg-dev in the request body, while prod is not found.
    instances.SetResourceGroupLookup(KXGroupLookup());
  }
  Terminal term;
  FakePluginContext ctx = kx::fakes::KXUser();
  platform::FakeFileSystem files;
  // Owned by the unique_ptr handed to instances on the next line; this raw pointer only gives the
  // tests access to the handlers and recorded calls. It must not be deleted here, and it dangles
  // if instances.Client is ever replaced.
  FakeComputeClient* fake = new FakeComputeClient;
  // Must stay the last member. Members are initialized in declaration order, and this one takes
  // term.ui, ctx, fake and files; being destroyed first, it also goes before the objects it was
  // built from.
  Instances instances{term.ui, ctx, std::unique_ptr<cc::ComputeClient>(fake), files};
};

// An instance whose detail view has every optional row.
constexpr std::string_view kFullInstance = R"({
  "id":"0717-aaaa","name":"web","status":"running","bandwidth":4000,"memory":8,
  "created_at":"2019-03-05T10:20:30+02:00",
  "profile":{"name":"b-2x8","id":"p1"},
  "cpu":{"architecture":"amd64","cores":2,"frequency":2000},
  "gpu":{"cores":5,"count":1,"manufacturer":"","model":"tesla","memory":16},
  "primary_network_interface":{"id":"nic-primary-1","name":"eth0","primary_ipv4_address":"10.0.0.4"},
  "network_interfaces":[{"id":"nic-primary-1","name":"eth0","primary_ipv4_address":"10.0.0.4"},
                        {"id":"nic-2","name":"eth1","primary_ipv4_address":"10.0.0.5"},
                        {"id":"nic-3","name":"eth2","primary_ipv4_address":"10.0.0.6"}],
  "image":{"id":"7eb4e35b-4257","name":"ubuntu"},
  "boot_volume_attachment":{"id":"ba-1","name":"boot","volume":{"id":"v-1","name":"bootvol"}},
  "volume_attachments":[{"id":"ba-1","name":"boot","volume":{"id":"v-1","name":"bootvol"}},
                        {"id":"da-2","name":"data","volume":{"id":"v-2","name":"datavol"}}],
  "vpc":{"id":"vpc-1","name":"main"},"zone":{"name":"us-south-1"},
  "resource_group":{"id":"rg-1","name":"default"}})";

// The table puts three spaces after each cell and pads all columns but the last to their widest
// cell. The longest label, Additional Volume, has 17 characters, so values start at column 20, and
// the empty header line is 20 plus 3 spaces long. The primary interface and the boot attachment
// also occur in the record's lists, yet they are shown once, under their own labels, and not
// repeated as additional ones.
constexpr std::string_view kFullView =
    "                       \n"
    "ID                  0717-aaaa   \n"
    "Name                web   \n"
    "Profile             b-2x8   \n"
    "CPU Arch            amd64   \n"
    "CPU Cores           2   \n"
    "CPU Frequency       2000   \n"
    "GPU Cores           5   \n"
    "GPU Count           1   \n"
    "GPU Manufacturer    -   \n"
    "GPU Model           tesla   \n"
    "CPU Memory          16   \n"
    "Memory              8   \n"
    "Primary Intf        eth0(nic-primary-1)   \n"
    "Primary Address     10.0.0.4   \n"
    "Additional Intf     eth1(nic-2)   \n"
    "Address             10.0.0.5   \n"
    "Additional Intf     eth2(nic-3)   \n"
    "Address             10.0.0.6   \n"
    "Image               ubuntu(7eb4e35b-4257)   \n"
    "Boot Volume         boot(ba-1)   \n"
    "Provided By         bootvol(v-1)   \n"
    "Additional Volume   data(da-2)   \n"
    "Provided By         datavol(v-2)   \n"
    "Status              running   \n"
    "Created             2019-03-05T10:20:30.000+02:00   \n"
    "VPC                 main(vpc-1)   \n"
    "Zone                us-south-1   \n"
    "Bandwidth           4000   \n"
    "Resource Group      default(rg-1)   \n";

// Pins which rows vanish and which stay with a filler. Without cpu, gpu or profile records their
// rows are left out, whereas image, VPC, zone and resource group keep their row and show a dash.
TEST(Instances, DetailViewShowsRowsByWhatTheRecordHolds) {
  struct Case {
    std::string name;
    std::string instance;
    std::string view;
  };
  // In the second case the status is pending, so the boot volume row reads pending although the
  // record names boot(ba), and no Provided By row follows it; the data volume is shown as usual.
  // In the third case there is no primary interface, so n1 and n2 both count as additional, the
  // null entry between them is skipped, and the two attachments give no rows. A missing status is
  // an empty cell, and a missing creation time reads as a long while ago.
  const Case cases[] = {
      {"every optional row", std::string(kFullInstance), std::string(kFullView)},
      {"pending with a boot volume",
       R"({"id":"i2","name":"new","status":"pending",
           "network_interfaces":[{"id":"n1","name":"eth0"}],
           "primary_network_interface":{"id":"n1","name":"eth0","primary_ipv4_address":"10.0.0.9"},
           "boot_volume_attachment":{"id":"ba","name":"boot","volume":{"id":"v","name":"bv"}},
           "volume_attachments":[{"id":"ba","name":"boot"},{"id":"da","name":"data","volume":{"id":"v2","name":"dv"}}]})",
       "                       \n"
       "ID                  i2   \n"
       "Name                new   \n"
       "Memory              0   \n"
       "Primary Intf        eth0(n1)   \n"
       "Primary Address     10.0.0.9   \n"
       "Image               -   \n"
       "Boot Volume         pending   \n"
       "Additional Volume   data(da)   \n"
       "Provided By         dv(v2)   \n"
       "Status              pending   \n"
       "Created             a long while ago   \n"
       "VPC                 -   \n"
       "Zone                -   \n"
       "Bandwidth           0   \n"
       "Resource Group      -   \n"},
      {"no sub-records; interfaces without a primary all additional",
       R"({"id":"i3","name":"bare","network_interfaces":[{"id":"n1","name":"a"},null,{"id":"n2","name":"b"}],
           "volume_attachments":[{"id":"x","name":"y"},{"id":"z","name":"w"}]})",
       "                     \n"
       "ID                i3   \n"
       "Name              bare   \n"
       "Memory            0   \n"
       "Primary Intf      -   \n"
       "Primary Address   -   \n"
       "Additional Intf   a(n1)   \n"
       "Address              \n"
       "Additional Intf   b(n2)   \n"
       "Address              \n"
       "Image             -   \n"
       "Status               \n"
       "Created           a long while ago   \n"
       "VPC               -   \n"
       "Zone              -   \n"
       "Bandwidth         0   \n"
       "Resource Group    -   \n"},
  };
  for (const auto& c : cases) {
    Harness h;
    // The handler captures the case by reference, which holds because the harness that owns it
    // ends within the same loop pass.
    h.fake->OnGetInstancesID =
        [&](cc::GetInstancesIDParams& p) -> std::expected<cc::GetInstancesIDOK, client::Error> {
      EXPECT_EQ(p.ID, "i-1");
      cc::GetInstancesIDOK ok;
      ok.Payload = FromJSON<models::Instance>(c.instance);
      return ok;
    };
    ASSERT_TRUE(h.instances.Get(CommandLine("instance").Parse({"i-1"}))) << c.name;
    EXPECT_EQ(
        h.term.out.text,
        "Getting instance i-1 under account my-account as user user@example.com...\n" + c.view)
        << c.name;
  }
}

// Two pages must come out as one table, with column widths taken over the rows of both. Ids in
// brackets are shortened in the list, unlike in the detail view: 7eb4e35b-4257 becomes 7eb4e35b-.
// and vpc-1 becomes vpc-1-. with the same ending.
TEST(Instances, ListTableOverAllPages) {
  Harness h;
  h.fake->OnGetInstances =
      [&](cc::GetInstancesParams& p) -> std::expected<cc::GetInstancesOK, client::Error> {
    cc::GetInstancesOK ok;
    // The first request carries no start token. The second must carry t2, the start parameter
    // taken out of the href of the first page; the second reply has no next, which ends the loop.
    if (!p.Start) {
      ok.Payload = FromJSON<cc::GetInstancesOKBody>(
          "{\"instances\":[" + std::string(kFullInstance) +
          "],\"next\":{\"href\":\"https://h/v1/instances?start=t2\"}}");
    } else {
      EXPECT_EQ(*p.Start, "t2");
      ok.Payload = FromJSON<cc::GetInstancesOKBody>(R"({"instances":[{"id":"i2","name":"bare"}]})");
    }
    return ok;
  };
  ASSERT_TRUE(h.instances.List(CommandLine("instances").Parse({})));
  // Exactly two calls: the loop asks for nothing after the page without a next link.
  EXPECT_EQ(h.fake->calls.size(), 2u);
  EXPECT_EQ(h.term.out.text,
            "Listing instances under account my-account as user user@example.com...\n"
            "ID          Name   Address    Profile   Image                Created                  "
            "       Status    "
            "VPC             Zone         Bandwidth   Resource Group   \n"
            "0717-aaaa   web    10.0.0.4   b-2x8     ubuntu(7eb4e35b-.)   "
            "2019-03-05T10:20:30.000+02:00   running   "
            "main(vpc-1-.)   us-south-1   4000        default(rg-1-.)   \n"
            "i2          bare   -          -         -                    a long while ago         "
            "                 "
            "-               -            0           -   \n");
}

// Rows and JSON text are made as the pages arrive; a page that fails after
// others arrived still leaves nothing of the list on the output.
TEST(Instances, ListPrintsNothingWhenALaterPageFails) {
  const std::string progress =
      "Listing instances under account my-account as user user@example.com...\n";
  for (const bool json : {false, true}) {
    // The zero-based index of the page that fails, so 1 means the second request fails and 2 the
    // third. The first page succeeds in both runs, which leaves rows already made at the time of
    // the failure.
    for (const std::size_t failing : {1u, 2u}) {
      SCOPED_TRACE(std::to_string(failing) + (json ? " --json" : ""));
      Harness h;
      std::size_t page = 0;
      h.fake->OnGetInstances =
          [&](cc::GetInstancesParams&) -> std::expected<cc::GetInstancesOK, client::Error> {
        // The counter is compared before it is raised, so the token built below is the index of
        // the following page. For failing = 2, requests 0 and 1 succeed with links to t1 and t2,
        // and request 2 fails.
        if (page++ == failing) {
          return std::unexpected(client::Error(client::ErrorKind::kAPI, "Internal error\n"));
        }
        cc::GetInstancesOK ok;
        ok.Payload = FromJSON<cc::GetInstancesOKBody>(
            "{\"instances\":[" + std::string(kFullInstance) +
            "],\"next\":{\"href\":\"https://h/v1/instances?start=t" + std::to_string(page) +
            "\"}}");
        return ok;
      };
      auto result = h.instances.List(
          CommandLine("instances").Parse({}, json ? Flags{{"json", "true"}} : Flags{}));
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().code, 1);
      // One more than the failing index means that the failed page was asked for once, without a
      // retry, and that no page after it was asked for.
      EXPECT_EQ(page, failing + 1);
      // The error text brings its own newline and the failure output adds two more, hence three at
      // the end. With --json the progress line is missing, but the failure is still written as
      // plain text.
      EXPECT_EQ(h.term.out.text, (json ? "" : progress) + "FAILED\nInternal error\n\n\n");
    }
  }
}

// A reply without an instances key must give an empty array and not null, in contrast to the
// action list tested below. Neither a progress line nor a final newline surrounds the JSON.
TEST(Instances, ListJSONIsTheCollectedArrayAlone) {
  Harness h;
  h.fake->OnGetInstances =
      [&](cc::GetInstancesParams&) -> std::expected<cc::GetInstancesOK, client::Error> {
    cc::GetInstancesOK ok;
    ok.Payload.emplace();
    return ok;
  };
  ASSERT_TRUE(h.instances.List(CommandLine("instances").Parse({}, {{"json", "true"}})));
  EXPECT_EQ(h.term.out.text, "[]");
}

// The count is checked first, before any prompt or request. The stop, reboot, delete and cancel
// cases matter most here, since those commands would otherwise go on to ask for confirmation.
TEST(Instances, CommandsRefuseWrongArgumentCountsBeforeAnything) {
  struct Case {
    const char* command;
    Method method;
    std::vector<std::string> args;
    std::string message;
  };
  // One short of the six positional arguments that instance-create takes.
  const std::vector<std::string> five = {"a", "b", "c", "d", "e"};
  const Case cases[] = {
      {"instance", &Instances::Get, {}, "instance id is required"},
      {"instance", &Instances::Get, {"a", "b"}, "instance id is required"},
      {"instance-create", &Instances::Create, five,
       "Missing required parameters. Please check help."},
      {"instance-delete", &Instances::Delete, {}, "instance id is required"},
      {"instance-update", &Instances::Set, {"a", "b"}, "instance id is required."},
      {"instance", &Instances::GetInitParms, {}, "instance id is required"},
      {"instance-start", &Instances::Start, {}, "instance id is required"},
      {"instance-stop", &Instances::Stop, {"a", "b"}, "instance id is required"},
      {"instance-reboot", &Instances::Reboot, {}, "instance id is required"},
      {"instance-actions", &Instances::ListActions, {}, "instance id is required"},
      {"instance-action", &Instances::GetAction, {"a"}, "instance id and action id are required"},
      {"instance-action",
       &Instances::GetAction,
       {"a", "b", "c"},
       "instance id and action id are required"},
      {"instance-action-cancel",
       &Instances::DeleteAction,
       {"a"},
       "instance id and action id are required"},
      {"instance-profile", &Instances::GetProfile, {"a", "b"}, "profile name is required."},
  };
  for (const auto& c : cases) {
    // The waiting yes would answer a confirmation, so a command that prompted before checking its
    // arguments would show the question in the output and could reach the client.
    Harness h("y\n");
    auto result = (h.instances.*c.method)(CommandLine(c.command).Parse(c.args));
    ASSERT_FALSE(result) << c.command;
    EXPECT_EQ(result.error().code, 1);
    // The message is empty because the command has already printed the failure itself; only the
    // exit code is left for the caller.
    EXPECT_EQ(result.error().message, "");
    EXPECT_EQ(h.term.out.text, "FAILED\n" + c.message + "\n\n") << c.command;
    EXPECT_EQ(h.term.err.text, "");
    EXPECT_TRUE(h.fake->calls.empty()) << c.command;
  }
}

// In the order the command takes them: name, VPC, zone, profile, subnet, bandwidth. The refusal
// test overwrites index 5, so the bandwidth has to stay last.
const std::vector<std::string> kCreateArgs = {"web",   "vpc-1",    "us-south-1",
                                              "b-2x8", "subnet-1", "1000"};

// Compares the encoded request as text, so key order and omitted keys count as well as values.
// Each case runs twice, with --json for the record alone and without it for the progress line.
TEST(Instances, CreateBuildsTheBodyFromArgumentsFlagsAndFiles) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    Flags flags;
    std::string body;
    std::string group_label;
  };
  // Bandwidth 0 parses as a number but is left out of the body, as the cases using these arguments
  // show; the last case sends -5, which is kept.
  const std::vector<std::string> zero = {"vsi", "v", "z", "p", "s", "0"};
  const Case cases[] = {
      {"full",
       kCreateArgs,
       {{"image-id", "img-1"},
        {"key-ids", "k1,,k2"},
        {"user-data", "@/data/init.yaml"},
        {"network-interface", R"([{"name":"eth1","port_speed":100,"extra":true,"subnet":{"id":"s2"},
                                   "security_groups":[{"id":"sg1"}],"secondary_addresses":["10.0.0.9"]}])"},
        {"resource-group-id", "rg-1"}},
       R"({"bandwidth":1000,"image":{"id":"img-1"},"keys":[{"id":"k1"},{},{"id":"k2"}],"name":"web",)"
       R"("network_interfaces":[{"name":"eth1","port_speed":100,"secondary_addresses":["10.0.0.9"],)"
       R"("security_groups":[{"id":"sg1"}],"subnet":{"id":"s2"}}],)"
       R"("primary_network_interface":{"name":"primary","subnet":{"id":"subnet-1"}},"profile":{"name":"b-2x8"},)"
       R"("resource_group":{"id":"rg-1"},"user_data":"#cloud-config\n\u003cx\u003e","vpc":{"id":"vpc-1"},)"
       R"("zone":{"name":"us-south-1"}})",
       "rg-1"},
      {"sparse: targeted group, zero bandwidth, no image or keys",
       zero,
       {},
       R"({"name":"vsi","primary_network_interface":{"name":"primary","subnet":{"id":"s"}},"profile":{"name":"p"},)"
       R"("resource_group":{"id":"rg-guid"},"vpc":{"id":"v"},"zone":{"name":"z"}})",
       "default"},
      {"interfaces from a file, group by name",
       zero,
       {{"network-interface", "@/data/nics.json"},
        {"resource-group-name", "dev"},
        {"user-data", "plain"}},
       R"({"name":"vsi","network_interfaces":[{"name":"f"}],)"
       R"("primary_network_interface":{"name":"primary","subnet":{"id":"s"}},"profile":{"name":"p"},)"
       R"("resource_group":{"id":"rg-dev"},"user_data":"plain","vpc":{"id":"v"},"zone":{"name":"z"}})",
       "dev"},
      {"null and empty interface lists send no key; an empty group id an empty object",
       zero,
       {{"network-interface", "null"}, {"resource-group-id", ""}},
       R"({"name":"vsi","primary_network_interface":{"name":"primary","subnet":{"id":"s"}},"profile":{"name":"p"},)"
       R"("resource_group":{},"vpc":{"id":"v"},"zone":{"name":"z"}})",
       ""},
      {"empty interface array",
       {"vsi", "v", "z", "p", "s", "-5"},
       {{"network-interface", "[]"}},
       R"({"bandwidth":-5,"name":"vsi","primary_network_interface":{"name":"primary","subnet":{"id":"s"}},)"
       R"("profile":{"name":"p"},"resource_group":{"id":"rg-guid"},"vpc":{"id":"v"},"zone":{"name":"z"}})",
       "default"},
  };
  for (const auto& c : cases) {
    Harness h;
    h.files.Put("/data/init.yaml", "#cloud-config\n<x>");
    h.files.Put("/data/nics.json", R"([{"name":"f"}])");
    std::string sent;
    h.fake->OnPostInstances =
        [&](cc::PostInstancesParams& p) -> std::expected<cc::PostInstancesCreated, client::Error> {
      // Encoded inside the handler, where the body is at hand. If encoding fails, the marker text
      // makes the comparison below fail with a visible reason.
      sent = models::Encode(p.Body).value_or("<unencodable>");
      cc::PostInstancesCreated created;
      created.Payload = FromJSON<models::Instance>(R"({"id":"new-1","name":"web"})");
      return created;
    };
    // A copy, so that c.flags stays without json for the second run further down.
    Flags flags = c.flags;
    flags["json"] = "true";
    ASSERT_TRUE(h.instances.Create(CommandLine("instance-create").Parse(c.args, flags)))
        << c.name << h.term.out.text;
    EXPECT_EQ(sent, c.body) << c.name;
    // The reply has no creation time, yet the record is printed with the zero time 0001-01-01,
    // while other unset fields are left out.
    EXPECT_EQ(h.term.out.text,
              "{\n    \"created_at\": \"0001-01-01T00:00:00.000Z\",\n    \"id\": \"new-1\",\n    "
              "\"name\": \"web\"\n}")
        << "with --json the output is the record alone";

    // Without --json the progress line names the instance and the group.
    Harness p;
    // The second run needs the same files, or the cases with @ paths would fail while reading
    // them.
    p.files = h.files;
    // The copied handler still writes to the sent variable of this loop pass, which outlives both
    // harnesses' calls. The body was already compared, so overwriting it does no harm.
    p.fake->OnPostInstances = h.fake->OnPostInstances;
    ASSERT_TRUE(p.instances.Create(CommandLine("instance-create").Parse(c.args, c.flags)))
        << c.name;
    // The label is whatever selected the group: the id for --resource-group-id, the name for
    // --resource-group-name, and default for the targeted group. Only the start is compared, as
    // the view of the new instance follows.
    EXPECT_TRUE(p.term.out.text.starts_with(
        "Creating instance " + c.args[0] + " in resource group " + c.group_label +
        " under account my-account as user user@example.com...\n"))
        << p.term.out.text;
  }
}

// Covers the refusals that need more than an argument count. Every one must leave the client
// without a single call and end with exit code 1.
TEST(Instances, CreateRefusesBadInputAndSendsNothing) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    Flags flags;
    std::string message_start;
  };
  std::vector<std::string> unit = kCreateArgs;
  // Starts with digits, so a parser that stops at the first other character would accept it as
  // 1000; the whole argument has to be a number.
  unit[5] = "1000Mbps";
  const std::string nic = "Unable to unmarshal network interface attachment json: ";
  // The first case has two errors at once and fixes which is reported: the bandwidth is checked
  // before the user data file is opened. User data must be UTF-8 whether typed or read from a
  // file. An empty interface value is malformed JSON and is refused, although the literal null is
  // accepted in the test above.
  const Case cases[] = {
      {"bandwidth with a unit, before any file is read",
       unit,
       {{"user-data", "@/missing"}},
       "Bandwidth should be a number in Mbps. eg: 1000\n"},
      {"unreadable user data file",
       kCreateArgs,
       {{"user-data", "@/missing"}},
       "failed reading file @/missing: open /missing: no such file or directory\n"},
      {"user data that is not UTF-8",
       kCreateArgs,
       {{"user-data", "bin\xff\xfe"}},
       "The user data of '--user-data' is not valid UTF-8 text.\n"},
      {"user data file that is not UTF-8",
       kCreateArgs,
       {{"user-data", "@/data/binary"}},
       "The user data of '--user-data' is not valid UTF-8 text.\n"},
      {"unreadable interface file",
       kCreateArgs,
       {{"network-interface", "@/nope.json"}},
       "failed reading file @/nope.json: open /nope.json: no such file or directory\n"},
      {"malformed interface JSON", kCreateArgs, {{"network-interface", "[{\"name\":"}}, nic},
      {"an object instead of an array",
       kCreateArgs,
       {{"network-interface", R"({"name":"eth1"})"}},
       nic},
      {"an empty interface value", kCreateArgs, {{"network-interface", ""}}, nic},
      {"both resource-group flags",
       kCreateArgs,
       {{"resource-group-id", "a"}, {"resource-group-name", "dev"}},
       "Only need to specify either '--resource-group-name' or '--resource-group-id'\n"},
      {"an unknown resource-group name",
       kCreateArgs,
       {{"resource-group-name", "prod"}},
       "No resource group found\n"},
  };
  for (const auto& c : cases) {
    Harness h;
    // The literal is split after \x7f because a hex escape takes in all hex digits that follow,
    // and the E of ELF is one. The two bytes at the end are continuation bytes without a lead
    // byte, which makes the content invalid UTF-8.
    h.files.Put("/data/binary",
                "\x7f"
                "ELF\x80\x81");
    auto result = h.instances.Create(CommandLine("instance-create").Parse(c.args, c.flags));
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().code, 1) << c.name;
    // Only the beginning is fixed, since the JSON cases go on with the decoder's own description
    // of the error.
    EXPECT_TRUE(h.term.out.text.starts_with("FAILED\n" + c.message_start))
        << c.name << ": " << h.term.out.text;
    EXPECT_TRUE(h.term.out.text.ends_with("\n\n")) << c.name;
    EXPECT_TRUE(h.fake->calls.empty()) << c.name;
    // Selects the case by its name, so renaming that case would drop this check without any test
    // failing.
    if (c.name.starts_with("bandwidth")) {
      EXPECT_TRUE(h.files.reads.empty()) << "no file read";
    }
  }
}

// An update with nothing to change must stop with a usage failure before a request is made;
// otherwise the body holds just the given fields.
TEST(Instances, UpdateNeedsAFlagAndSendsOnlyWhatIsGiven) {
  struct Case {
    Flags flags;
    std::optional<std::string> body;  // nullopt: the usage failure
  };
  // An empty name counts as no flag at all, so the second case fails like the first. A bandwidth
  // of 0 does count as a flag, so the request is sent, but the zero is omitted when encoding and
  // the body is an empty object.
  const Case cases[] = {
      {{}, std::nullopt},
      {{{"name", ""}}, std::nullopt},
      {{{"bandwidth", "0"}}, "{}"},
      {{{"name", "renamed"}}, R"({"name":"renamed"})"},
      {{{"name", "n"}, {"bandwidth", "2000"}}, R"({"bandwidth":2000,"name":"n"})"},
  };
  for (const auto& c : cases) {
    Harness h;
    std::string sent;
    h.fake->OnPatchInstancesID =
        [&](cc::PatchInstancesIDParams& p) -> std::expected<cc::PatchInstancesIDOK, client::Error> {
      EXPECT_EQ(p.ID, "i-1");
      sent = models::Encode(p.Body).value_or("<unencodable>");
      cc::PatchInstancesIDOK ok;
      ok.Payload = FromJSON<models::Instance>(R"({"id":"i-1"})");
      return ok;
    };
    auto result = h.instances.Set(CommandLine("instance-update").Parse({"i-1"}, c.flags));
    if (!c.body) {
      ASSERT_FALSE(result);
      EXPECT_EQ(h.term.out.text, "FAILED\nPlease pass at least one of the flags.\n\n");
      EXPECT_TRUE(h.fake->calls.empty());
      continue;
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(sent, *c.body);
    EXPECT_TRUE(h.term.out.text.starts_with(
        "Updating instance i-1 under account my-account as user user@example.com...\n"));
  }
}

// Declining is a normal end here, with code 0, while an answer that is neither yes nor no gives
// code 1. Both must leave the instance alone.
TEST(Instances, DeleteAsksAndDeletesOnlyOnYes) {
  struct Case {
    std::string input;
    Flags flags;
    bool deleted;
    std::string out;
    int code;  // 0: success
  };
  // The slash in the id checks that the command passes it on unchanged, in the prompt, the
  // messages and the request parameter alike.
  const std::string q = "This will delete instance i/1 and cannot be undone. Continue?> ";
  const std::string done =
      "Deleting instance i/1 under account my-account as user user@example.com...\nOK\nInstance "
      "i/1 is deleted.\n";
  // The captured output includes the typed answer after the prompt. The forced case has no input
  // at all, so a prompt there would run into the end of input and fail.
  const Case cases[] = {
      {"yes\n", {}, true, q + "yes\n" + done, 0},
      {"", {{"force", "true"}}, true, done, 0},
      {"no\n", {}, false, q + "no\nAborted.\n", 0},
      {"maybe\n", {}, false, q + "maybe\n", 1},
  };
  for (const auto& c : cases) {
    Harness h(c.input);
    // Stays empty unless the delete handler runs, so one comparison at the end shows both whether
    // a request was made and for which id.
    std::string id;
    h.fake->OnDeleteInstancesID = [&](cc::DeleteInstancesIDParams& p)
        -> std::expected<cc::DeleteInstancesIDNoContent, client::Error> {
      id = p.ID;
      return cc::DeleteInstancesIDNoContent{};
    };
    auto result = h.instances.Delete(CommandLine("instance-delete").Parse({"i/1"}, c.flags));
    EXPECT_EQ(result ? 0 : result.error().code, c.code) << c.input;
    EXPECT_EQ(h.term.out.text, c.out) << c.input;
    EXPECT_EQ(id, c.deleted ? "i/1" : "") << c.input;
  }
}

// Start goes ahead without a question; stop and reboot ask unless forced. Declining gives exit
// code 2 here, unlike the delete commands, which end with 0.
TEST(Instances, PowerActionsConfirmStopAndRebootOnly) {
  struct Case {
    const char* command;
    Method method;
    std::string input;
    Flags flags;
    std::string sent_type;  // empty: nothing sent
    std::string out;
    int code;
  };
  // The fake replies with the same stop record whatever was asked, so the start case shows Type
  // stop as well. What was really requested is checked through the body in sent.
  const std::string view =
      "               \n"
      "ID          a-1   \n"
      "Type        stop   \n"
      "Created     a long while ago   \n"
      "Started     a long while ago   \n"
      "Completed   a long while ago   \n"
      "Status      pending   \n";
  auto progress = [](std::string action) {
    return "Creating action " + action +
           " for instance i-1 under account my-account as user user@example.com...\n";
  };
  // An empty line counts as no and aborts with code 2, but the end of the input is an error with
  // code 1, as is an unknown word. These errors are printed by the command itself under FAILED.
  // With force and json together there is no prompt and no progress line, only the record.
  const Case cases[] = {
      {"instance-start", &Instances::Start, "", {}, "start", progress("start") + view, 0},
      {"instance-stop",
       &Instances::Stop,
       "Y\n",
       {},
       "stop",
       "stop server instance: i-1?> Y\n" + progress("stop") + view,
       0},
      {"instance-reboot",
       &Instances::Reboot,
       "n\n",
       {},
       "",
       "reboot server instance: i-1?> n\nAborted.\n",
       2},
      {"instance-reboot",
       &Instances::Reboot,
       "\n",
       {},
       "",
       "reboot server instance: i-1?> \nAborted.\n",
       2},
      {"instance-stop",
       &Instances::Stop,
       "",
       {},
       "",
       "stop server instance: i-1?> \nFAILED\nCould not read from input: EOF\n\n",
       1},
      {"instance-stop",
       &Instances::Stop,
       "perhaps\n",
       {},
       "",
       "stop server instance: i-1?> perhaps\nFAILED\ninput must be 'y', 'n', 'yes' or 'no'\n\n",
       1},
      {"instance-stop",
       &Instances::Stop,
       "",
       {{"force", "true"}, {"json", "true"}},
       "stop",
       "{\n    \"completed_at\": \"0001-01-01T00:00:00.000Z\",\n    \"created_at\": "
       "\"0001-01-01T00:00:00.000Z\",\n"
       "    \"id\": \"a-1\",\n    \"started_at\": \"0001-01-01T00:00:00.000Z\",\n    \"status\": "
       "\"pending\",\n"
       "    \"type\": \"stop\"\n}",
       0},
  };
  for (const auto& c : cases) {
    Harness h(c.input);
    std::string sent;
    h.fake->OnPostInstancesInstanceIDActions = [&](cc::PostInstancesInstanceIDActionsParams& p)
        -> std::expected<cc::PostInstancesInstanceIDActionsCreated, client::Error> {
      EXPECT_EQ(p.InstanceID, "i-1");
      sent = models::Encode(p.Body).value_or("");
      cc::PostInstancesInstanceIDActionsCreated created;
      created.Payload =
          FromJSON<models::InstanceAction>(R"({"id":"a-1","type":"stop","status":"pending"})");
      return created;
    };
    auto result = (h.instances.*c.method)(CommandLine(c.command).Parse({"i-1"}, c.flags));
    EXPECT_EQ(result ? 0 : result.error().code, c.code) << c.command << " " << c.input;
    EXPECT_EQ(h.term.out.text, c.out) << c.command << " " << c.input;
    // An empty sent_type expects that the handler did not run. Otherwise the body has the type as
    // its single key, for instance {"type":"stop"}.
    EXPECT_EQ(sent, c.sent_type.empty() ? "" : "{\"type\":\"" + c.sent_type + "\"}") << c.command;
  }
}

// Without actions the JSON form is null, where the instance list gives an empty array; scripts
// reading the output see the difference. The table form then prints its header line alone.
TEST(Instances, ActionListIsNullWithoutActionsAndATableOtherwise) {
  struct Case {
    std::vector<std::string> pages;
    bool json;
    std::string out;
  };
  const std::string progress =
      "Listing actions of instance i-1 under account my-account as user user@example.com...\n";
  // The first case has an empty page that still links to another one, so the loop must follow the
  // link and not stop at the lack of items. In the last case the rows of two pages share their
  // column widths; the final column, Completed, is not padded.
  const Case cases[] = {
      {{R"({"actions":[],"next":{"href":"https://h/?start=2"}})", R"({})"}, true, "null"},
      {{R"({"actions":[{"id":"a1","type":"start"}]})"},
       true,
       "[\n    {\n        \"completed_at\": \"0001-01-01T00:00:00.000Z\",\n        \"created_at\": "
       "\"0001-01-01T00:00:00.000Z\",\n        \"id\": \"a1\",\n        \"started_at\": "
       "\"0001-01-01T00:00:00.000Z\",\n        \"type\": \"start\"\n    }\n]"},
      {{R"({})"}, false, progress + "ID   Type   Status   Created   Started   Completed   \n"},
      {{R"({"actions":[{"id":"a1","type":"start","status":"completed"}],"next":{"href":"https://h/?start=2"}})",
        R"({"actions":[{"id":"a2","type":"stop","status":"pending","created_at":"2020-01-01T00:00:00+01:00"}]})"},
       false,
       progress + "ID   Type    Status      Created                         Started            "
                  "Completed   \n"
                  "a1   start   completed   a long while ago                a long while ago   a "
                  "long while ago   \n"
                  "a2   stop    pending     2020-01-01T00:00:00.000+01:00   a long while ago   a "
                  "long while ago   \n"},
  };
  for (const auto& c : cases) {
    Harness h;
    size_t page = 0;
    h.fake->OnGetInstancesInstanceIDActions = [&](cc::GetInstancesInstanceIDActionsParams& p)
        -> std::expected<cc::GetInstancesInstanceIDActionsOK, client::Error> {
      EXPECT_EQ(p.InstanceID, "i-1");
      // The first request must come without a token and each later one with it.
      EXPECT_EQ(p.Start.has_value(), page > 0);
      cc::GetInstancesInstanceIDActionsOK ok;
      // The checked access throws if the command asks for more pages than the case lists, which
      // fails the test instead of reading past the end.
      ok.Payload = FromJSON<cc::GetInstancesInstanceIDActionsOKBody>(c.pages.at(page++));
      return ok;
    };
    ASSERT_TRUE(
        h.instances.ListActions(CommandLine("instance-actions")
                                    .Parse({"i-1"}, c.json ? Flags{{"json", "true"}} : Flags{})));
    // Shows that each listed page was asked for, including those that add nothing to the output.
    EXPECT_EQ(page, c.pages.size());
    EXPECT_EQ(h.term.out.text, c.out);
  }
}

// Cancelling an action uses the wording and the exit behaviour of a delete, not of the power
// actions: a declined prompt is a success.
TEST(Instances, ActionCancelAsksAsADeleteAndEndsWithSuccessWhenDeclined) {
  struct Case {
    std::string input;
    bool deleted;
    std::string out;
    std::string error;  // the exit error's message
  };
  const std::string q = "This will delete action id a-9 and cannot be undone. Continue?> ";
  // At the end of the input the message travels in the returned error and no FAILED text is
  // printed, whereas instance-stop prints the same message itself and returns the error after it.
  const Case cases[] = {
      {"y\n", true,
       q + "y\nDeleting action a-9 from instance i-1 under account my-account as user "
           "user@example.com...\n"
           "OK\nAction a-9 is deleted.\n",
       ""},
      {"n\n", false, q + "n\nAborted.\n", ""},
      {"", false, q + "\n", "Could not read from input: EOF"},
  };
  for (const auto& c : cases) {
    Harness h(c.input);
    bool deleted = false;
    h.fake->OnDeleteInstancesInstanceIDActionsID =
        [&](cc::DeleteInstancesInstanceIDActionsIDParams& p)
        -> std::expected<cc::DeleteInstancesInstanceIDActionsIDNoContent, client::Error> {
      // Becomes true only if both ids land in their own parameters; swapped arguments would leave
      // it false.
      deleted = p.InstanceID == "i-1" && p.ID == "a-9";
      return cc::DeleteInstancesInstanceIDActionsIDNoContent{};
    };
    auto result =
        h.instances.DeleteAction(CommandLine("instance-action-cancel").Parse({"i-1", "a-9"}));
    EXPECT_EQ(result.has_value(), c.error.empty());
    if (!result) {
      EXPECT_EQ(result.error().message, c.error);
    }
    EXPECT_EQ(deleted, c.deleted);
    EXPECT_EQ(h.term.out.text, c.out);
  }
}

// Both commands run on one harness, so the expected text is the output of the list followed
// directly by that of the single profile.
TEST(Instances, ProfilesListAllPagesAndShowOne) {
  Harness h;
  h.fake->OnGetInstanceProfiles = [&](cc::GetInstanceProfilesParams& p)
      -> std::expected<cc::GetInstanceProfilesOK, client::Error> {
    cc::GetInstanceProfilesOK ok;
    // The first page also has a numeric href under first, which must not keep the page from
    // decoding. The second profile has no family and ends up with an empty cell, not a dash.
    ok.Payload = FromJSON<cc::GetInstanceProfilesOKBody>(
        !p.Start
            ? R"({"profiles":[{"name":"b-2x8","family":"balanced"}],"first":{"href":17},"next":{"href":"https://h/?start=x"}})"
            : R"({"profiles":[{"name":"c-4x8"}]})");
    return ok;
  };
  h.fake->OnGetInstanceProfilesName = [&](cc::GetInstanceProfilesNameParams& p)
      -> std::expected<cc::GetInstanceProfilesNameOK, client::Error> {
    cc::GetInstanceProfilesNameOK ok;
    ok.Payload =
        FromJSON<models::InstanceProfile>("{\"name\":\"" + p.Name + "\",\"family\":\"balanced\"}");
    return ok;
  };
  ASSERT_TRUE(h.instances.ListProfiles(CommandLine("instance-profiles").Parse({})));
  ASSERT_TRUE(h.instances.GetProfile(CommandLine("instance-profile").Parse({"b-2x8"})));
  EXPECT_EQ(h.term.out.text,
            "Listing server profiles under account my-account as user user@example.com...\n"
            "Name    Family   \n"
            "b-2x8   balanced   \n"
            "c-4x8      \n"
            "Getting server profile b-2x8 under account my-account as user user@example.com...\n"
            "            \n"
            "Name     b-2x8   \n"
            "Family   balanced   \n");
}

// The password is shown in the URL variant of base64: in +/8= the plus becomes a minus and the
// slash an underscore, while the padding sign stays, giving -_8=.
TEST(Instances, InitializationShowsKeysAndUrlSafePassword) {
  struct Case {
    std::string record;
    std::string view;
  };
  // The parts appear independently. An empty key list drops the Keys table, a password without an
  // encryption key shows a dash for it, and an empty record leaves just the progress line.
  const Case cases[] = {
      {R"({"keys":[{"id":"k1","name":"mine"}],
           "password":{"encrypted_password":"+/8=","encryption_key":{"id":"ek","name":"main"}}})",
       "Keys\n"
       "ID   Name   \n"
       "k1   mine   \n"
       "              \n"
       "Password   -_8=   \n"
       "Key        main(ek)   \n"},
      {R"({"keys":[],"password":{"encrypted_password":"AAEC"}})",
       "              \n"
       "Password   AAEC   \n"
       "Key        -   \n"},
      {R"({})", ""},
  };
  for (const auto& c : cases) {
    Harness h;
    h.fake->OnGetInstancesInstanceIDInitialization =
        [&](cc::GetInstancesInstanceIDInitializationParams& p)
        -> std::expected<cc::GetInstancesInstanceIDInitializationOK, client::Error> {
      EXPECT_EQ(p.InstanceID, "i-1");
      cc::GetInstancesInstanceIDInitializationOK ok;
      ok.Payload = FromJSON<models::InstanceInitialization>(c.record);
      return ok;
    };
    ASSERT_TRUE(h.instances.GetInitParms(CommandLine("instance").Parse({"i-1"})));
    EXPECT_EQ(h.term.out.text,
              "Getting instance initialization values for i-1 under account my-account as user "
              "user@example.com...\n" +
                  c.view);
  }
}

// The paging loop over the generated client and the program's own
// transport: the next page is asked for while the page before it is still
// being read, and that exchange is the one the loop then takes.
TEST(InstancesPaging, TheNextPageIsOnItsWayWhileThePageBeforeIsRead) {
  namespace ht = platform::http::testing;
  ht::LoopbackServer server;
  std::string base;
  // Guards asked, which the server's handler raises while the test thread waits on it.
  std::mutex mu;
  std::condition_variable arrived;
  int asked = 0;
  // Serves a chain of three pages: no token leads to t2, t2 to t3, and t3 has no next link. The
  // handler reads base by reference, since the address is filled in only after the server has
  // started; no request is made before that.
  server.server().Get(".*", [&](const ht::Request& req, ht::Response& res) {
    {
      std::lock_guard lock(mu);
      ++asked;
    }
    arrived.notify_all();
    const std::string start = req.get_param_value("start");
    const std::string next = start.empty() ? "t2" : start == "t2" ? "t3" : "";
    std::string body = R"({"instances":[{"id":"i-)" + (start.empty() ? "t1" : start) + R"("}])";
    if (!next.empty()) {
      body += R"(,"next":{"href":")" + base + "/v1/instances?start=" + next + R"("})";
    }
    res.set_content(body + "}", "application/json");
  });
  server.Start();
  base = server.Url();
  // Without the guess, page 2 is asked for only after page 1 is read: the
  // bound only keeps such a failure from hanging the test.
  auto asked_for = [&](int count) {
    std::unique_lock lock(mu);
    return arrived.wait_for(lock, std::chrono::seconds(30), [&] { return asked >= count; });
  };

  auto ctx = FakePluginContext::Client("Bearer t", 60);
  const auto client = cc::NewClient(ctx, std::nullopt, base + "/v1");
  std::vector<std::string> ids;
  // The loop calls the first function with an empty token, then with the token of each page's next
  // link, and passes the items one by one to the second function.
  auto done = EachPagedItem<models::Instance>(
      [&](const std::string& token) -> PageResult<models::Instance> {
        cc::GetInstancesParams params;
        if (!token.empty()) params.Start = token;
        auto ok = client->GetInstances(params);
        if (!ok) return std::unexpected(ok.error().Text());
        // Checked on the first page only. The loop has not been given this page's next token yet,
        // so a count of 2 can only come from a request that the client sent ahead by itself.
        if (token.empty()) {
          EXPECT_TRUE(asked_for(2)) << "page 2 was not asked for while page 1 was read";
        }
        return Page<models::Instance>{ItemsOf(Payload(*ok).Instances),
                                      utils::GetNext(Payload(*ok).Next)};
      },
      [&](std::optional<models::Instance>& item) { ids.push_back(item ? item->ID : "null"); });
  ASSERT_TRUE(done) << done.error();
  // The items arrive in page order, although the request for a page may leave before the loop
  // wants it.
  EXPECT_EQ(ids, (std::vector<std::string>{"i-t1", "i-t2", "i-t3"}));
  std::vector<std::string> targets;
  for (const auto& r : server.Seen()) targets.push_back(r.target);
  // Three requests for three pages: the loop took over the exchange sent ahead and did not repeat
  // it, and nothing was asked for after t3.
  EXPECT_EQ(targets, (std::vector<std::string>{"/v1/instances?version=2019-01-01",
                                               "/v1/instances?start=t2&version=2019-01-01",
                                               "/v1/instances?start=t3&version=2019-01-01"}))
      << "each page is asked for once";
}

}  // namespace
}  // namespace vt::plugin::commands::kx::compute
