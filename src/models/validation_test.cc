// Validation of the records: check order, nesting of composite failures,
// the reported names and the failure texts.

#include <gtest/gtest.h>

#include <string>

#include "models/models.h"

namespace vt::models {
namespace {

// "[name:code, [nested...]]" for a composite, "" for success.
std::string Shape(const ValidationError& e) {
  // Names and codes only, so the table below can pin order and nesting without the message texts.
  // Each pair of brackets stands for one composite, and a nested composite keeps its own pair.
  if (!e.IsComposite()) return e.Name() + ":" + std::to_string(e.Code());
  std::string out = "[";
  for (std::size_t i = 0; i < e.Errors().size(); ++i) {
    if (i > 0) out += ", ";
    out += Shape(e.Errors()[i]);
  }
  return out + "]";
}

// Decodes, validates and renders in one step. A decoding error comes back as text too, so a row
// with unreadable input shows up as a mismatch with its reason instead of stopping the test.
template <class T>
std::string ShapeOf(const char* json) {
  auto rec = Decode<T>(json);
  if (!rec) return "decode error: " + rec.error().message;
  auto v = rec->Validate();
  return v ? "" : Shape(v.error());
}

using ShapeFn = std::string (*)(const char*);
// The record type is hidden behind a function pointer, which lets one array hold rows for many
// record types.
struct Case {
  ShapeFn shape;
  const char* input;
  const char* expected;
};

// Each row gives a record type, its JSON and the expected shape. The outer brackets are the
// record's own composite and inner ones come from nested records: in "[[cpu.cores:609,
// cpu.frequency:607]]" both failures belong to the cpu part. Failures are expected in a fixed
// order, so reordering the checks in a Validate method breaks rows here even if the same rules
// fail.
TEST(RecordValidate, ChecksInOrderAndNestsCompositeFailures) {
  // The memory rows show how one field's rules rank. 256 is a multiple of 256 but under the
  // minimum, giving 609. 600 is within bounds, but 600 / 256 = 2.34375, giving 607. 524544 is 2049
  // * 256 yet above 524288, giving 608. Each reports a single code. In the lists, a null is passed
  // over and "y" goes unreported because "x" before it has already failed.
  const Case cases[] = {
      // References: each rule only for a non-empty value, in key order.
      {ShapeOf<ResourceReference>, "{}", ""},
      {ShapeOf<ResourceReference>, R"({"id":"x","name":"1a"})", "[id:601, name:605]"},
      {ShapeOf<ResourceReference>, R"({"href":"HTTP://a/b"})", "[href:605]"},
      {ShapeOf<ResourceReference>,
       R"({"href":"https://a/b/c?q=1#frag","id":"0123456789abcdefABCDEF0123456789"})", ""},
      {ShapeOf<Next>, "{}", "[href:602]"},
      {ShapeOf<Next>, R"({"href":""})", "[href:605]"},
      {ShapeOf<VolumeAttachmentReference>, R"({"href":"x","volume":{"id":"bad"}})",
       "[[href:605], [id:601]]"},
      {ShapeOf<NetworkInterfaceReference>, R"({"id":"bad","primary_ipv4_address":"nope"})",
       "[[id:601]]"},
      // Bounds: inclusive, zero not checked, the first failing rule only.
      {ShapeOf<Instance>, R"({"bandwidth":99})", "[bandwidth:609]"},
      {ShapeOf<Instance>, R"({"bandwidth":100,"memory":512})", ""},
      {ShapeOf<Instance>, R"({"bandwidth":1000000,"memory":524288})", ""},
      {ShapeOf<Instance>, R"({"bandwidth":1000001})", "[bandwidth:608]"},
      {ShapeOf<Instance>, R"({"memory":600})", "[memory:607]"},
      {ShapeOf<Instance>, R"({"memory":256})", "[memory:609]"},
      {ShapeOf<Instance>, R"({"memory":524544})", "[memory:608]"},
      {ShapeOf<Instance>, R"({"cpu":{"frequency":750,"cores":-1}})",
       "[[cpu.cores:609, cpu.frequency:607]]"},
      {ShapeOf<Instance>, R"({"cpu":{"frequency":250}})", "[[cpu.frequency:609]]"},
      {ShapeOf<Instance>, R"({"gpu":{"memory":768,"count":0,"model":"k80"}})", ""},
      {ShapeOf<Instance>, R"({"status":"Running"})", "[status:606]"},
      {ShapeOf<Instance>, R"({"zone":{"name":"1a"}})", "[[zone.name:605]]"},
      // Lists: the first failing present element only; null elements skipped.
      {ShapeOf<Instance>,
       R"({"network_interfaces":[null,{"id":"0123456789abcdef0123456789abcdef"},{"id":"x"},{"id":"y"}]})",
       "[[[id:601]]]"},
      {ShapeOf<Instance>, R"({"network_interfaces":[null]})", ""},
      {ShapeOf<InstanceNetworkInterface>,
       R"({"floating_ips":[{"href":"x"},{"id":"y"}],"port_speed":-5,"secondary_addresses":["?"]})",
       "[[href:605]]"},
      {ShapeOf<InstanceNetworkInterface>, R"({"type":"secondary","status":"gone"})",
       "[status:606]"},
      // Three levels deep, with the whole path as the name.
      {ShapeOf<InstanceInitialization>, R"({"password":{"encryption_key":{"name":"9k"}}})",
       "[[[password.encryption_key.name:605]]]"},
      {ShapeOf<InstanceInitialization>,
       R"({"keys":[{"id":"0123456789abcdef0123456789abcdef"},{"id":"no"}]})", "[[id:601]]"},
      // Required optional values: presence first, then the other rules.
      {ShapeOf<ImageFromServerTemplate>, "{}",
       "[architecture:602, file:602, format:602, name:602]"},
      {ShapeOf<ImageFromServerTemplate>,
       R"({"architecture":"","file":{"href":"h"},"format":"raw","name":""})",
       "[architecture:606, [file.checksum:602], name:605]"},
      {ShapeOf<ImageFromServerTemplate>,
       R"({"architecture":"amd64","file":{"href":"","checksum":""},"format":"box","name":"n","operating_system":{}})",
       "[[operating_system.name:602, operating_system.vendor:602, operating_system.version:602]]"},
      {ShapeOf<Image>, R"({"file":{"href":"not a link"},"format":"iso","visibility":"public"})",
       "[format:606]"},
      {ShapeOf<Key>, R"({"length":1024,"type":"RSA","fingerprint":"?"})", "[length:606, type:606]"},
      {ShapeOf<Key>, R"({"length":4096,"type":"rsa","resource_group":{"id":"z"}})", "[[id:601]]"},
      // Plain required values: empty texts fail, without further rules.
      {ShapeOf<Region>, "{}", "[endpoint:602, href:602, name:602, status:602]"},
      {ShapeOf<Region>,
       R"({"endpoint":"e","href":"https://x","name":"us-south","status":"impaired"})",
       "[status:606]"},
      {ShapeOf<Zone>, R"({"status":"impaired","region":{"href":"ftp://x"}})",
       "[[region.href:605]]"},
      {ShapeOf<Quorlerror>, "{}", "[errors:602]"},
      {ShapeOf<Quorlerror>, R"({"errors":[]})", ""},
      {ShapeOf<Quorlerror>, R"({"errors":[null,{"code":"Bad_Code"},{"code":"a__b"}],"trace":"t"})",
       "[[code:605], trace:601]"},
      {ShapeOf<Quorlerror>, R"({"errors":[{"target":{}}]})",
       "[[[target.name:602, target.type:602]]]"},
      {ShapeOf<Quorlerror>,
       R"({"errors":[{"code":"not_found","target":{"name":"n","type":"query"}}]})",
       "[[[target.type:606]]]"},
      {ShapeOf<SecurityGroupRule>, "{}", "[code:602, port_max:602, port_min:602, type:602]"},
      {ShapeOf<SecurityGroupRule>, R"({"code":0,"port_max":0,"port_min":0,"type":0,"protocol":""})",
       "[protocol:606]"},
      {ShapeOf<SecurityGroupRule>,
       R"({"code":0,"port_max":0,"port_min":0,"type":0,"protocol":"tcp","remote":{"id":"x"}})",
       "[[remote.id:601]]"},
      {ShapeOf<SecurityGroup>,
       R"({"rules":[{"code":1,"port_max":1,"port_min":1},{}],"vpc":{"id":"v"}})",
       "[[type:602], [id:601]]"},
      {ShapeOf<DefaultSecurityGroup>,
       R"({"rules":[{"code":1,"port_max":1,"port_min":1,"type":1},{"code":1,"port_max":1,"port_min":1,"type":1},{"direction":"up"},{}]})",
       "[[code:602, direction:606, port_max:602, port_min:602, type:602]]"},
      {ShapeOf<NetworkACLRule>,
       R"({"action":"permit","protocol":"gre","port_min":70000,"port_max":-1})", "[action:606]"},
      {ShapeOf<NetworkACL>,
       R"({"rules":[null,{},{"id":"a"},{"id":"b"}],"resource_group":{"href":"x.com"}})",
       "[[href:605], [id:601]]"},
      {ShapeOf<PublicGateway>,
       R"({"floating_ip":{"id":"x","address":"?"},"zone":{"name":"a b"},"status":"deleting"})",
       "[[floating_ip.id:601], status:606, [zone.name:605]]"},
      {ShapeOf<FloatingIP>, R"({"target":{"name":"9"},"status":"gone"})",
       "[status:606, [target.name:605]]"},
      {ShapeOf<Subnet>,
       R"({"ip_version":"both","total_ipv4_address_count":-3,"network_acl":{"id":"x"}})",
       "[[id:601]]"},
      {ShapeOf<Subnet>, R"({"ip_version":"BOTH","zone":{"name":"z 1"}})",
       "[ip_version:606, [zone.name:605]]"},
      {ShapeOf<ServerNetworkInterface>,
       R"({"security_groups":[null,{"name":"1a"},{"name":"2b"}],"type":"Primary"})",
       "[[name:605], type:606]"},
      {ShapeOf<InstanceAction>, R"({"type":"reset","status":"done"})", "[status:606]"},
      {ShapeOf<InstanceVolumeAttachment>, R"({"type":"Boot","status":"attached"})", "[type:606]"},
      {ShapeOf<InstanceProfile>, R"({"name":"1x","family":"!"})", "[name:605]"},
      {ShapeOf<AddressPrefix>, R"({"zone":{"href":"h","name":"n"},"created_at":""})",
       "[[zone.href:605]]"},
  };
  // The rows have no names, so the input is printed to identify a failing one. EXPECT lets the
  // remaining rows run after a mismatch.
  for (const auto& c : cases) EXPECT_EQ(c.shape(c.input), c.expected) << c.input;
}

// Compares the full message texts, which the shapes above leave out.
TEST(RecordValidate, FailureTexts) {
  // The id decodes to x"y, so its message also pins the escaping of a quote inside the quoted
  // value. The name fails because it starts with a digit.
  auto ref = Decode<ResourceReference>(R"({"id":"x\"y","name":"1a"})").value();
  EXPECT_EQ(ref.Validate().error().Error(),
            "validation failure list:\n"
            "id in body must be of type uuid: \"x\\\"y\"\n"
            "name in body should match '^[A-Za-z][-A-Za-z0-9_]*$'");
  // Allowed values appear in table order, separated by spaces and without quotes.
  auto target = Decode<QuorlerrorErrorsItems0Target>(R"({"name":"n","type":"query"})").value();
  EXPECT_EQ(
      target.Validate().error().Error(),
      "validation failure list:\ntarget.type in body should be one of [field parameter header]");
  // Covers the integer form of the list. Only the first entry is compared, so other failures of
  // this record don't matter here.
  auto key = Decode<Key>(R"({"length":1})").value();
  EXPECT_EQ(key.Validate().error().Errors()[0].Error(),
            "length in body should be one of [2048 4096]");
  // Four keys fail at once. The cpu failures arrive as a composite, so the heading appears a
  // second time in the middle, and the href and memory lines after it belong to the outer list
  // again. 700 lies within the memory bounds and fails only as a multiple.
  auto inst =
      Decode<Instance>(R"({"bandwidth":1,"memory":700,"cpu":{"cores":-1},"href":"x"})").value();
  EXPECT_EQ(
      inst.Validate().error().Error(),
      "validation failure list:\n"
      "bandwidth in body should be greater than or equal to 100\n"
      "validation failure list:\n"
      "cpu.cores in body should be greater than or equal to 1\n"
      "href in body should match '^http(s)?:\\/\\/([^\\/?#]*)([^?#]*)(\\?([^#]*))?(#(.*))?$'\n"
      "memory in body should be a multiple of 256");
  // 600000 breaks two rules, being above the maximum and no multiple of 256 (2343.75). Only the
  // maximum is reported, because it is checked first.
  auto big = Decode<Instance>(R"({"memory":600000})").value();
  EXPECT_EQ(big.Validate().error().Errors()[0].Error(),
            "memory in body should be less than or equal to 524288");
  // This value is validated without a key of its own, so its path is empty.
  EXPECT_EQ(Generation{"kx"}.Validate().has_value(), true);
  const auto gen = Generation{"kz"}.Validate();
  ASSERT_FALSE(gen);
  EXPECT_EQ(gen.error().Name(), "");
  // The leading space is what remains of "<path> in body" when the path is empty. The missing list
  // heading shows that the failure is returned directly and not wrapped in a composite.
  EXPECT_EQ(gen.error().Error(), " in body should be one of [kx kw]");
}

// The helpers return an optional failure, so EXPECT_FALSE here means that the rule held and
// EXPECT_TRUE that it was broken.
TEST(RecordValidate, RuleHelpersAtTheirEdges) {
  // 1 / 0.5 * 1.5 = 3, a whole number.
  EXPECT_FALSE(CheckMultipleOf("p", "body", 1.5, 0.5));
  // 1 / 0.5 * 1.25 = 2.5, not whole.
  EXPECT_TRUE(CheckMultipleOf("p", "body", 1.25, 0.5));
  // 2^55 is whole, but lies beyond the 2^53 - 1 limit on the quotient.
  EXPECT_TRUE(CheckMultipleOf("p", "body", 9007199254740992.0 * 4, 1));
  // The quotient -3 is whole, so this passes only while the factor's sign is tested before the
  // division.
  EXPECT_EQ(CheckMultipleOf("p", "body", 3, -1)->Code(),
            ValidationError::kMultipleOfMustBePositiveCode);
  // "x" does fit this expression; the failure comes from there being no matcher for it.
  EXPECT_EQ(CheckPattern("p", "body", "x", "^x$")->Code(), ValidationError::kPatternCode);
  FormatRegistry none;
  EXPECT_EQ(CheckFormat("p", "body", "uuid", "x", none)->Error(), "uuid is an invalid type name");
  FormatRegistry custom;
  // Registered with a hyphen and looked up without one. The test accepts any text, so the result
  // depends on the lookup alone.
  custom.Add("date-time", [](std::string_view) { return true; });
  EXPECT_FALSE(CheckFormat("p", "body", "datetime", "anything", custom));
  // A record validated with a registry that lacks "uuid" reports that.
  auto ref = Decode<ResourceReference>(R"({"id":"0123456789abcdef0123456789abcdef"})").value();
  EXPECT_TRUE(ref.Validate());
  // The same id that just passed now fails, with the code a malformed id would also get.
  EXPECT_EQ(Shape(ref.Validate(none).error()), "[id:601]");
}

}  // namespace
}  // namespace vt::models
