/*
 * Checks the compute client from both sides: calls go through a real Client to a loopback server
 * and are compared with the text that arrived, while records, validation and response readers are
 * exercised directly, without a connection. FakeAPI bundles server, context and client; a test
 * builds one, makes its call and then asks Seen() what was sent. The creation bodies are built by
 * hand and compared with fixture files, so a change to key order or omission rules has to be
 * matched in those files. FailureNames turns a validation result into an ordered list of names,
 * which makes the order part of the check.
 */
#include "client/compute/compute_client.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/http/testing/loopback_server.h"
#include "sdk/plugin/testing/fake_plugin_context.h"

namespace vt::client::compute {
namespace {

namespace ht = vt::platform::http::testing;
// The loopback server's requests and answers, shaped like cpp-httplib's.
namespace loopback = vt::platform::http::testing;

std::string ReadFixture(const std::string& name) {
  // Binary mode avoids newline translation, which would spoil a byte-for-byte comparison on
  // platforms that do it. A file that cannot be opened yields an empty string, which the caller
  // has to check for.
  std::ifstream in(std::string(VT_SOURCE_DIR) + "/src/client/compute/testdata/" + name,
                   std::ios::binary);
  // Read in blocks: GCC 12 at -O2 takes the stream buffer an iterator
  // walks for a possible null.
  std::string out;
  char buf[4096];
  // The last block is usually short: read then reports failure, yet gcount still holds the bytes
  // it got. A file of 10000 bytes arrives as 4096, 4096 and 1808; testing read alone would lose
  // the final 1808.
  while (in.read(buf, sizeof buf) || in.gcount() > 0)
    out.append(buf, static_cast<size_t>(in.gcount()));
  return out;
}

// A loopback API that answers every request with one fixed answer.
class FakeAPI {
 public:
  FakeAPI(int status, std::string body, loopback::Headers headers = {}) {
    // Captured by value, because the handler is called long after the constructor's arguments are
    // gone. The copies registered below then answer independently of the caller.
    auto handler = [status, body, headers](const loopback::Request&, loopback::Response& res) {
      res.status = status;
      for (const auto& [k, v] : headers) res.set_header(k, v);
      if (!body.empty()) res.set_content(body, "application/json");
    };
    // All routes are registered before the server starts, and the client is created last because
    // its base URL needs the running server's address.
    server_.server().Get(".*", handler);
    server_.server().Post(".*", handler);
    server_.server().Patch(".*", handler);
    server_.server().Delete(".*", handler);
    server_.Start();
    client_ = NewClient(context_, std::nullopt, server_.Url() + "/v1");
  }
  Client& client() { return *client_; }
  std::vector<ht::SeenRequest> Seen() { return server_.Seen(); }

 private:
  // Order matters: client_ is declared last, so it is destroyed before the context and server it
  // was built over.
  ht::LoopbackServer server_;
  vt::sdk::plugin::testing::FakePluginContext context_ =
      vt::sdk::plugin::testing::FakePluginContext::Client("Bearer t", 60);
  std::unique_ptr<Client> client_;
};

constexpr const char* kRG = "11111111-2222-3333-4444-555555555555";

// A creation body that fills the nested records with distinct values, so a key written in the
// wrong place or with a neighbour's value shows up in the fixture comparison.
PostInstancesBody FullCreationBody() {
  PostInstancesBody b;
  b.Bandwidth = 1000;
  b.BootVolumeAttachment = PostInstancesParamsBodyBootVolumeAttachment{};
  b.BootVolumeAttachment->DeleteVolumeOnInstanceDelete = true;
  b.BootVolumeAttachment->Name = "boot-att";
  auto& v = b.BootVolumeAttachment->Volume.emplace();
  v.BillingTerm = "hourly";
  v.Capacity = 100;
  v.EncryptionKey = PostInstancesParamsBodyBootVolumeAttachmentVolumeEncryptionKey{"crn:v1:key:1"};
  v.Iops = 10000;
  v.Name = "boot-vol";
  v.Profile = PostInstancesParamsBodyBootVolumeAttachmentVolumeProfile{"crn:v1:profile:general",
                                                                       "general-purpose"};
  v.ResourceGroup = PostInstancesParamsBodyBootVolumeAttachmentVolumeResourceGroup{kRG};
  v.SourceSnapshot = PostInstancesParamsBodyBootVolumeAttachmentVolumeSourceSnapshot{
      "crn:v1:snap:1", "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee", "snap-1"};
  v.Type = "boot";
  b.Image = PostInstancesParamsBodyImage{"crn:v1:image:1", "7eb4e35b-4257-56f8-d7da-326d85452591",
                                         "ubuntu-18"};
  b.Keys.emplace();
  b.Keys->push_back(
      KeysItems0{"crn:v1:key:a", "SHA256:abc", "363f6d70-0000-0001-0000-00000013b96c", "key-a"});
  // An absent entry inside a present list, so the fixture also fixes how such a gap is written and
  // the round trip has to bring it back.
  b.Keys->push_back(std::nullopt);
  b.Name = "my-instance";
  NetworkInterfacesItems0 nic;
  nic.Name = "eth1";
  nic.PortSpeed = 1000;
  nic.PrimaryIPV4Address = "10.0.0.5";
  nic.SecondaryAddresses = std::vector<std::string>{"10.0.0.6", "10.0.0.7"};
  nic.SecurityGroups.emplace();
  nic.SecurityGroups->push_back(NetworkInterfacesItems0SecurityGroupsItems0{
      "crn:v1:sg:1", "2d364f0a-a870-42c3-a554-000001099037", "sg-1"});
  nic.Subnet = NetworkInterfacesItems0Subnet{"crn:v1:subnet:2",
                                             "7ec86020-1c6e-4889-b3f0-a15f2e50f87e", "subnet-2"};
  b.NetworkInterfaces = std::vector<std::optional<NetworkInterfacesItems0>>{nic};
  // The primary interface has record types of its own, separate from those of
  // NetworkInterfacesItems0 although the fields look alike, so its parts are built separately and
  // cannot be shared with nic. It also carries floating addresses, which nic is not given.
  auto& p = b.PrimaryNetworkInterface.emplace();
  p.FloatingIps.emplace();
  p.FloatingIps->push_back(PostInstancesParamsBodyPrimaryNetworkInterfaceFloatingIpsItems0{
      "169.63.70.18", "crn:v1:fip:1", "fip-1",
      PostInstancesParamsBodyPrimaryNetworkInterfaceFloatingIpsItems0ResourceGroup{kRG}});
  p.Name = "primary";
  p.PortSpeed = 1000;
  p.PrimaryIPV4Address = "10.0.0.4";
  p.SecondaryAddresses = std::vector<std::string>{"10.0.0.8"};
  p.SecurityGroups.emplace();
  p.SecurityGroups->push_back(PostInstancesParamsBodyPrimaryNetworkInterfaceSecurityGroupsItems0{
      "crn:v1:sg:2", "2d364f0a-a870-42c3-a554-000001099038", "sg-2"});
  p.Subnet = PostInstancesParamsBodyPrimaryNetworkInterfaceSubnet{
      "crn:v1:subnet:1", "7ec86020-1c6e-4889-b3f0-a15f2e50f87d", "subnet-1"};
  b.Profile = PostInstancesParamsBodyProfile{"crn:v1:profile:b-2x8", "b-2x8"};
  b.ResourceGroup = PostInstancesParamsBodyResourceGroup{kRG};
  // Mixes characters JSON must escape, the newline and the quotes, with <, > and &, which some
  // encoders escape and others leave alone. The byte comparison holds the encoder to one choice.
  b.UserData = "#cloud-config\npackages: [\"<nginx>\" & more]";
  VolumeAttachmentsItems0 att;
  att.Name = "data-att";
  auto& dv = att.Volume.emplace();
  // Set to false rather than left absent, so the fixture settles what becomes of a present false.
  // The deletion choice sits on the volume here, while the boot attachment above holds its own on
  // the attachment itself.
  dv.AutoDelete = false;
  dv.BillingTerm = "monthly";
  dv.Capacity = 500;
  dv.Crn = "crn:v1:vol:9";
  dv.EncryptionKey = VolumeAttachmentsItems0VolumeEncryptionKey{"crn:v1:key:2"};
  dv.ID = "bbbbbbbb-cccc-dddd-eeee-ffffffffffff";
  dv.Iops = 1000;
  dv.Name = "data-vol";
  dv.Profile = VolumeAttachmentsItems0VolumeProfile{"crn:v1:profile:10iops", "10iops-tier"};
  dv.ResourceGroup = VolumeAttachmentsItems0VolumeResourceGroup{kRG};
  dv.SourceSnapshot = VolumeAttachmentsItems0VolumeSourceSnapshot{
      "crn:v1:snap:2", "cccccccc-dddd-eeee-ffff-000000000000", "snap-2"};
  dv.Type = "data";
  b.VolumeAttachments = std::vector<std::optional<VolumeAttachmentsItems0>>{att};
  b.Vpc =
      PostInstancesParamsBodyVpc{"crn:v1:vpc:1", "4727d842-f94f-4a2d-824a-9bc9b02c523b", "my-vpc"};
  b.Zone = vt::models::NameReference{};
  b.Zone->Name = "us-south-1";
  return b;
}

// What the instance-creation command fills, with values the omission rules
// leave out (a zero port speed, empty lists) and a present empty billing
// term, which is kept.
PostInstancesBody SparseCreationBody() {
  PostInstancesBody b;
  b.Bandwidth = 100;
  // Each emplace returns a reference to the record it has just created, so the chain builds
  // attachment and volume on the way to the billing term.
  b.BootVolumeAttachment.emplace().Volume.emplace().BillingTerm = "";
  b.Image = PostInstancesParamsBodyImage{"", "7eb4e35b-4257-56f8-d7da-326d85452591", ""};
  b.Keys = std::vector<std::optional<KeysItems0>>{
      KeysItems0{"", "", "363f6d70-0000-0001-0000-00000013b96c", ""}};
  b.Name = "vsi1";
  NetworkInterfacesItems0 with_subnet;
  with_subnet.Subnet =
      NetworkInterfacesItems0Subnet{"", "7ec86020-1c6e-4889-b3f0-a15f2e50f87e", ""};
  with_subnet.SecondaryAddresses = std::vector<std::string>{};
  // This interface holds nothing but an empty list. It still occupies the second place in the
  // array, so the position of an otherwise bare item is covered too.
  NetworkInterfacesItems0 empty;
  empty.SecurityGroups = std::vector<std::optional<NetworkInterfacesItems0SecurityGroupsItems0>>{};
  b.NetworkInterfaces = std::vector<std::optional<NetworkInterfacesItems0>>{with_subnet, empty};
  b.PrimaryNetworkInterface.emplace().Name = "primary";
  // A present record with no field filled, which is a different case from an absent one.
  // ResourceGroup below is the same case at the top level.
  b.PrimaryNetworkInterface->Subnet.emplace();
  b.Profile = PostInstancesParamsBodyProfile{"", "b-2x8"};
  b.ResourceGroup.emplace();
  b.UserData = "";
  b.VolumeAttachments = std::vector<std::optional<VolumeAttachmentsItems0>>{};
  b.Vpc = PostInstancesParamsBodyVpc{"", "4727d842-f94f-4a2d-824a-9bc9b02c523b", ""};
  b.Zone = vt::models::NameReference{};
  b.Zone->Name = "us-south-1";
  return b;
}

// Sends each body through the client and compares the received bytes with its fixture, then
// decodes the fixture and encodes it again. The first half guards writing; the second shows that
// reading loses nothing that writing would put back.
TEST(PostInstances, SendsTheCreationBodyByteForByte) {
  struct Row {
    const char* fixture;
    PostInstancesBody body;
  };
  const Row rows[] = {{"post_instances_full.json", FullCreationBody()},
                      {"post_instances_sparse.json", SparseCreationBody()}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fixture);
    const std::string expected = ReadFixture(row.fixture);
    // Catches a missing or unreadable fixture here, where the cause is plain, instead of as a
    // puzzling body mismatch further down.
    ASSERT_FALSE(expected.empty());
    // A new server for each row, so Seen() holds this row's request alone. The answer needs an id,
    // because the result is checked through its payload.
    FakeAPI api(201, "{\"id\":\"i-1\"}");
    PostInstancesParams params;
    params.Body = row.body;
    auto created = api.client().PostInstances(params);
    ASSERT_TRUE(created) << created.error().Text();
    EXPECT_EQ(created->Payload->ID, "i-1");
    const auto seen = api.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].body, expected);
    EXPECT_EQ(seen[0].target, "/v1/instances?version=2019-01-01");
    // The record reads its own JSON back and writes it unchanged.
    PostInstancesBody again;
    ASSERT_TRUE(again.UnmarshalBinary(expected));
    EXPECT_EQ(again.MarshalBinary().value_or(""), expected);
  }
}

// The names of the failures of a validation, in order, flattened.
void Names(const vt::models::ValidationError& e, std::vector<std::string>& out) {
  // Only leaves have a name worth listing; a composite is walked depth first, so names come out in
  // the order in which the failures were collected.
  if (!e.IsComposite()) {
    out.push_back(e.Name());
    return;
  }
  for (const auto& inner : e.Errors()) Names(inner, out);
}

template <class R>
std::vector<std::string> FailureNames(const R& record) {
  std::vector<std::string> out;
  // A record that passes leaves the list empty, which is how the rows below express success.
  if (auto r = record.Validate(); !r) Names(r.error(), out);
  return out;
}

// Rows give a body and the exact names expected, in order. The names follow the record's own
// checking order, not the order in which a row sets its fields: the boot volume row sets capacity
// first, yet billing_term is reported first.
TEST(PostInstancesBody, ValidationNamesEachFailingKey) {
  struct Row {
    const char* what;
    PostInstancesBody body;
    std::vector<std::string> names;
  };
  std::vector<Row> rows;
  rows.push_back({"nothing set passes", PostInstancesBody{}, {}});
  {
    PostInstancesBody b;
    // 99 is refused here, while the 1000000 of the next row draws no bandwidth failure. The name
    // fails because it starts with a digit.
    b.Bandwidth = 99;
    b.Name = "1st";
    rows.push_back({"bounds and pattern", b, {"body.bandwidth", "body.name"}});
  }
  {
    PostInstancesBody b;
    b.Bandwidth = 1000000;
    auto& v = b.BootVolumeAttachment.emplace().Volume.emplace();
    v.Capacity = 9;
    v.Iops = 5000;
    v.BillingTerm = "";
    v.Type = "Boot";
    rows.push_back(
        {"boot volume",
         b,
         {"body.boot_volume_attachment.volume.billing_term",
          "body.boot_volume_attachment.volume.capacity", "body.boot_volume_attachment.volume.iops",
          "body.boot_volume_attachment.volume.type"}});
  }
  {
    PostInstancesBody b;
    // The absent entry is skipped, the second stops the check with "id", and the third is never
    // reported although both its id and its name are bad. The failure carries neither the list's
    // name nor an index.
    b.Keys = std::vector<std::optional<KeysItems0>>{
        std::nullopt, KeysItems0{"", "", "not-a-uuid", ""}, KeysItems0{"", "", "also-bad", "9"}};
    rows.push_back({"first failing key only, without position", b, {"id"}});
  }
  {
    PostInstancesBody b;
    // Creates the list, its first item, that item's record and the volume in one chain. As with
    // keys, the expected names start inside the item, at "volume", without a body prefix.
    auto& v = b.VolumeAttachments.emplace().emplace_back().emplace().Volume.emplace();
    v.ID = "x";
    v.Profile = VolumeAttachmentsItems0VolumeProfile{"", "9tier"};
    v.SourceSnapshot = VolumeAttachmentsItems0VolumeSourceSnapshot{"", "y", ""};
    v.Capacity = 64001;
    rows.push_back(
        {"volume attachment",
         b,
         {"volume.capacity", "volume.id", "volume.profile.name", "volume.source_snapshot.id"}});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(FailureNames(row.body), row.names);
  }
}

TEST(ComputeRequests, LeaveOutEmptyValuesAndKeepPathValuesInTheirSegment) {
  struct Row {
    const char* what;
    std::function<void(Client&)> call;
    std::string target;
  };
  const Row rows[] = {
      {"present but empty texts are not sent; a present zero limit is",
       [](Client& c) {
         GetImagesParams p;
         // The limit is a present value of zero, which has to be told apart from an absent one: it
         // is sent as limit=0.
         p.Limit = 0;
         p.ResourceGroupID = "";
         p.Start = "";
         p.Visibility = "";
         (void)c.GetImages(p);
       },
       "/v1/images?limit=0&version=2019-01-01"},
      {"the image list filters by resourceGroupID",
       [](Client& c) {
         GetImagesParams p;
         p.ResourceGroupID = "rg 1";
         (void)c.GetImages(p);
       },
       "/v1/images?resourceGroupID=rg+1&version=2019-01-01"},
      {"a value of full stops cannot climb",
       [](Client& c) {
         GetInstancesIDParams p;
         p.ID = "..";
         (void)c.GetInstancesID(p);
       },
       "/v1/instances/%2E%2E?version=2019-01-01"},
      {"a dotted address stays as it is",
       [](Client& c) {
         GetInstancesInstanceIDNetworkInterfacesNetworkInterfaceIDFloatingIpsAddressParams p;
         p.Address = "169.63.70.18";
         p.InstanceID = ".";
         p.NetworkInterfaceID = "nic-1";
         (void)c.GetInstancesInstanceIDNetworkInterfacesNetworkInterfaceIDFloatingIpsAddress(p);
       },
       "/v1/instances/%2E/network_interfaces/nic-1/floating_ips/169.63.70.18?version=2019-01-01"},
      {"an empty identifier leaves an empty segment",
       [](Client& c) {
         DeleteKeysIDParams p;
         (void)c.DeleteKeysID(p);
       },
       "/v1/keys/?version=2019-01-01"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The call is meant to fail with 500, as only the request matters here. That is why the rows
    // discard the results and the target is read from the server.
    FakeAPI api(500, "");
    row.call(api.client());
    const auto seen = api.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, row.target);
  }
}

TEST(PostImages, KeepsTheLocationHeader) {
  // The location is given only as a header and the name only in the body, so each expectation
  // below proves its own source.
  FakeAPI api(201, "{\"name\":\"img\"}", {{"Location", "https://api/v1/images/1"}});
  PostImagesParams params;
  auto created = api.client().PostImages(params);
  ASSERT_TRUE(created) << created.error().Text();
  EXPECT_EQ(created->Location, "https://api/v1/images/1");
  EXPECT_EQ(created->Payload->Name, "img");
  EXPECT_EQ(api.Seen().at(0).body, "") << "an absent creation body sends none";
}

// The link may be any JSON value, here an object where a text would be usual. It is kept as raw
// text, so encoding the page gives back the same bytes, including the null in the list.
TEST(GetInstanceProfilesOKBody, FirstHrefKeepsAnyValue) {
  const std::string text = R"({"first":{"href":{"a":[1,true]}},"profiles":[null]})";
  GetInstanceProfilesOKBody page;
  ASSERT_TRUE(page.UnmarshalBinary(text));
  ASSERT_TRUE(page.First && page.First->Href);
  EXPECT_EQ(page.First->Href->text, R"({"a":[1,true]})");
  EXPECT_EQ(page.MarshalBinary().value(), text);
}

TEST(NetworkInterfacesItems0, ReadsTheUsersDocumentWithoutRegardToCase) {
  // NAME, Subnet and ID differ in case from the keys the record writes and still match, and the
  // unknown key "extra" is ignored. Types are not relaxed in the same way: a quoted "10" is no
  // number.
  const std::string doc = R"([{"NAME":"eth1","Subnet":{"ID":"s-1"},"port_speed":10,"extra":1}])";
  auto list = vt::models::Decode<std::vector<std::optional<NetworkInterfacesItems0>>>(doc);
  ASSERT_TRUE(list) << list.error().message;
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0]->Name, "eth1");
  EXPECT_EQ((*list)[0]->Subnet->ID, "s-1");
  EXPECT_EQ((*list)[0]->PortSpeed, 10);
  EXPECT_FALSE(vt::models::Decode<std::vector<std::optional<NetworkInterfacesItems0>>>(
      R"([{"port_speed":"10"}])"))
      << "a value of another JSON type refuses the document";
}

// HTTP never delivers a body with 204, so these rows reach the readers
// directly: the deletes whose 204 record carries an API error record read
// the body, the two without fields never look at it.
TEST(DeleteReaders, ReadA204BodyOnlyWhereTheRecordHoldsOne) {
  vt::platform::http::Response junk;
  junk.status = 204;
  junk.body = "not json";
  junk.headers = {{"Content-Type", "text/plain"}};
  // Copied from junk to keep the 204 status; body and content type are then replaced so that it
  // can be decoded.
  vt::platform::http::Response error_record = junk;
  error_record.body = R"({"errors":[{"message":"kept"}]})";
  error_record.headers = {{"Content-Type", "application/json"}};

  // The same reader is used twice. The refused first body must not hinder the second read, whose
  // result is the one examined.
  DeleteInstancesIDReader reads;
  EXPECT_TRUE(reads.Read(junk).has_value()) << "a 204 body that is not JSON fails the call";
  ASSERT_FALSE(reads.Read(error_record).has_value());
  // The error text ends each message with a newline, so the single message "kept" comes out as
  // "kept\n".
  EXPECT_EQ(reads.Result()->Payload->Error(), "kept\n");

  DeleteKeysIDReader ignores;
  EXPECT_FALSE(ignores.Read(junk).has_value());
  // Ignoring the body still has to produce a result, otherwise the caller would see neither an
  // error nor a success.
  EXPECT_TRUE(ignores.Result().has_value());
  DeleteInstancesInstanceIDNetworkInterfacesNetworkInterfaceIDFloatingIpsAddressReader ignores_too;
  EXPECT_FALSE(ignores_too.Read(junk).has_value());
}

}  // namespace
}  // namespace vt::client::compute
