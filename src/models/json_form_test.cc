// The JSON form of the records: what a decoded answer is written back as.

#include <gtest/gtest.h>

#include <string>

#include "models/models.h"
#include "models/test_records.h"

namespace vt::models {
namespace {

struct Case {
  const char* record;
  const char* input;
  const char* output;  // or "error: ..." prefix for a failed reading
};

void RunCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    const std::string got = Reencode(c.record, c.input);
    const std::string want = c.output;
    if (want.starts_with("error")) {
      EXPECT_TRUE(got.starts_with("error: ")) << c.record << " " << c.input << " -> " << got;
      if (want.size() > 6) {
        EXPECT_NE(got.find(want.substr(7)), std::string::npos)
            << c.record << " " << c.input << " -> " << got;
      }
    } else {
      EXPECT_EQ(got, want) << c.record << " " << c.input;
    }
  }
}

constexpr const char* kZero = R"("created_at":"0001-01-01T00:00:00.000Z")";

TEST(RecordJson, OmissionAndAlwaysWrittenKeys) {
  const std::string zero = kZero;
  const std::string z = "{" + zero + "}";
  RunCases({
      // Empty records: only the always-written keys remain; date-times
      // are written in every case.
      {"Instance", "{}", z.c_str()},
      {"Key", "{}", z.c_str()},
      {"InstanceVolumeAttachment", "{}", z.c_str()},
      {"PublicGateway", "{}", z.c_str()},
      {"InstanceProfile", "{}", "{}"},
      {"Zone", "{}", "{}"},
      {"ResourceReference", "{}", "{}"},
      {"InstanceAction", "{}",
       R"({"completed_at":"0001-01-01T00:00:00.000Z","created_at":"0001-01-01T00:00:00.000Z","started_at":"0001-01-01T00:00:00.000Z"})"},
      {"Region", "{}", R"({"endpoint":"","href":"","name":"","status":""})"},
      {"Next", "{}", R"({"href":null})"},
      {"Quorlerror", "{}", R"({"errors":null})"},
      {"QuorlerrorErrorsItems0", R"({"target":{}})", R"({"target":{"name":"","type":""}})"},
      {"ImageFromServerTemplate", "{}",
       R"({"architecture":null,"file":null,"format":null,"name":null})"},
      {"SecurityGroupRule", "{}", R"({"code":null,"port_max":null,"port_min":null,"type":null})"},
      // Absent lists under always-written keys are null, empty ones [].
      {"InstanceInitialization", "{}", R"({"keys":null})"},
      {"InstanceInitialization", R"({"keys":[]})", R"({"keys":[]})"},
      {"DefaultSecurityGroup", R"({"rules":[]})",
       R"({"created_at":"0001-01-01T00:00:00.000Z","rules":[]})"},
      {"NetworkACL", "{}",
       R"({"created_at":"0001-01-01T00:00:00.000Z","rules":null,"subnets":null})"},
      {"SecurityGroup", R"({"rules":[]})",
       R"({"created_at":"0001-01-01T00:00:00.000Z","network_interfaces":null,"rules":[]})"},
      {"ServerNetworkInterface", "{}",
       R"({"created_at":"0001-01-01T00:00:00.000Z","floating_ips":null,"secondary_addresses":null,"security_groups":null})"},
      {"ServerNetworkInterface",
       R"({"floating_ips":[],"secondary_addresses":[],"security_groups":[],"port_speed":0})",
       R"({"created_at":"0001-01-01T00:00:00.000Z","floating_ips":[],"secondary_addresses":[],"security_groups":[]})"},
      // ...while omitted lists drop out when empty.
      {"InstanceNetworkInterface", R"({"floating_ips":[],"secondary_addresses":[]})", z.c_str()},
      // Zero, false and "" are omitted; optional integers only when absent.
      {"AddressPrefix", R"({"has_subnets":false})", z.c_str()},
      {"AddressPrefix", R"({"has_subnets":true})",
       (R"({"created_at":"0001-01-01T00:00:00.000Z","has_subnets":true})")},
      {"Vpc", R"({"is_default":true})",
       R"({"created_at":"0001-01-01T00:00:00.000Z","is_default":true})"},
      {"Subnet", R"({"available_ipv4_address_count":0})", z.c_str()},
      {"NetworkACLRule", R"({"port_min":0,"code":0})",
       R"({"code":0,"created_at":"0001-01-01T00:00:00.000Z"})"},
      {"SecurityGroupRule", R"({"code":0,"type":-1,"port_min":8080,"port_max":80,"protocol":""})",
       R"({"code":0,"port_max":80,"port_min":8080,"protocol":"","type":-1})"},
      // Present nested records are objects even when empty; absent ones
      // are left out (or null under an always-written key).
      {"PublicGateway", R"({"floating_ip":{}})",
       R"({"created_at":"0001-01-01T00:00:00.000Z","floating_ip":{}})"},
      {"PublicGateway", R"({"floating_ip":null})", z.c_str()},
      {"FloatingIP", R"({"target":{"id":"x"}})",
       R"({"created_at":"0001-01-01T00:00:00.000Z","target":{"id":"x"}})"},
      {"Image", R"({"file":{"checksum":"c"}})",
       R"({"created_at":"0001-01-01T00:00:00.000Z","file":{"checksum":"c"}})"},
      {"ImageFromServerTemplate", R"({"file":{}})",
       R"({"architecture":null,"file":{"checksum":null,"href":null},"format":null,"name":null})"},
      // Keys come in declaration order, whatever the answer's order.
      {"Subnet", R"({"ipv4_cidr_block":"10.0.0.0/24","ip_version":"ipv4"})",
       R"({"created_at":"0001-01-01T00:00:00.000Z","ip_version":"ipv4","ipv4_cidr_block":"10.0.0.0/24"})"},
      {"ResourceReference", R"({"name":"n","id":"i","href":"h","crn":"c"})",
       R"({"crn":"c","href":"h","id":"i","name":"n"})"},
  });
}

TEST(RecordJson, CompositeReferencesAreFlatObjects) {
  RunCases({
      {"NetworkInterfaceReference", R"({"primary_ipv4_address":"10.0.0.4"})",
       R"({"primary_ipv4_address":"10.0.0.4"})"},
      {"NetworkInterfaceReference", R"({"primary_ipv4_address":"10.0.0.4","name":"eth0"})",
       R"({"name":"eth0","primary_ipv4_address":"10.0.0.4"})"},
      {"NetworkInterfaceReference", "{}", "{}"},
      {"VolumeAttachmentReference", R"({"volume":{},"id":"a"})", R"({"id":"a","volume":{}})"},
      {"VolumeAttachmentReference", R"({"id":"a","volume":{"name":"v"},"other":1})",
       R"({"id":"a","volume":{"name":"v"}})"},
      {"Instance", R"({"network_interfaces":[null]})",
       R"({"created_at":"0001-01-01T00:00:00.000Z","network_interfaces":[null]})"},
      {"Instance", R"({"primary_network_interface":null,"boot_volume_attachment":{"volume":null}})",
       R"({"boot_volume_attachment":{},"created_at":"0001-01-01T00:00:00.000Z"})"},
  });
}

TEST(RecordJson, ReadingMatchesKeysAndHandlesNull) {
  RunCases({
      // A key that differs only in letter case matches; the exact key is
      // preferred wherever it stands; unknown keys are ignored.
      {"ResourceReference", R"({"NAME":"a"})", R"({"name":"a"})"},
      {"ResourceReference", R"({"name":"exact","Name":"folded"})", R"({"name":"folded"})"},
      {"ResourceReference", R"({"unknown":{"deep":[1,{"x":null}]},"id":"i"})", R"({"id":"i"})"},
      // The last of repeated keys wins, a nested record is replaced whole.
      {"ResourceReference", R"({"name":"a","name":"b"})", R"({"name":"b"})"},
      {"FloatingIP", R"({"zone":{"name":"a"},"zone":{"href":"h"}})",
       R"({"created_at":"0001-01-01T00:00:00.000Z","zone":{"href":"h"}})"},
      // null leaves a text empty, makes optional values absent.
      {"ResourceReference", R"({"id":null,"name":null})", "{}"},
      {"SecurityGroupRule", R"({"code":null,"protocol":null,"remote":null})",
       R"({"code":null,"port_max":null,"port_min":null,"type":null})"},
      {"InstanceNetworkInterface", R"({"secondary_addresses":["a",null,"b"]})",
       R"({"created_at":"0001-01-01T00:00:00.000Z","secondary_addresses":["a","","b"]})"},
      {"ResourceReference", "null", "{}"},
      // ...but fails a date-time and bytes.
      {"Instance", R"({"created_at":null})", "error"},
      {"InstanceInitializationPassword", R"({"encrypted_password":null})", "error"},
  });
}

TEST(RecordJson, WrongKindsAndRangesFailTheReading) {
  RunCases({
      {"ResourceReference", R"({"id":5})",
       "error: cannot unmarshal number into field ResourceReference.id of type string"},
      {"ResourceReference", R"({"name":true})", "error"},
      {"Instance", R"({"bandwidth":"100"})",
       "error: cannot unmarshal string into field Instance.bandwidth of type int64"},
      {"Instance", R"({"bandwidth":1.5})", "error: cannot unmarshal number 1.5"},
      {"Instance", R"({"bandwidth":1e3})", "error"},
      {"Instance", R"({"bandwidth":9223372036854775808})", "error: number 9223372036854775808"},
      {"Instance", R"({"network_interfaces":{}})",
       "error: cannot unmarshal object into field Instance.network_interfaces"},
      {"Instance", R"({"zone":[]})", "error: cannot unmarshal array"},
      {"Instance", R"({"network_interfaces":[{"id":1}]})",
       "error: field NetworkInterfaceReference.id"},
      {"Key", R"({"length":2147483648})",
       "error: number 2147483648 into field Key.length of type int32"},
      {"Key", R"({"length":-2147483649})", "error"},
      {"Key", R"({"length":4096.0})", "error"},
      {"AddressPrefix", R"({"has_subnets":"true"})", "error"},
      {"Subnet", R"({"created_at":5})", "error"},
      {"ResourceReference", "[]",
       "error: cannot unmarshal array into value of type ResourceReference"},
      {"ResourceReference", "\"text\"", "error"},
  });
  RunCases({
      {"Key", R"({"length":2147483647})",
       R"({"created_at":"0001-01-01T00:00:00.000Z","length":2147483647})"},
      {"Key", R"({"length":-2147483648})",
       R"({"created_at":"0001-01-01T00:00:00.000Z","length":-2147483648})"},
      {"Instance", R"({"bandwidth":-9223372036854775808})",
       R"({"bandwidth":-9223372036854775808,"created_at":"0001-01-01T00:00:00.000Z"})"},
  });
}

TEST(RecordJson, MalformedDocumentsFailAsValues) {
  const std::string deep = std::string(20000, '[') + std::string(20000, ']');
  const std::string deep_unknown = R"({"x":)" + deep + "}";
  std::string fine_unknown =
      R"({"x":)" + std::string(500, '[') + std::string(500, ']') + R"(,"id":"i"})";
  RunCases({
      {"ResourceReference", "", "error"},
      {"ResourceReference", "{", "error"},
      {"ResourceReference", R"({"id":"a"} x)", "error"},
      {"ResourceReference", R"({"id":"a",})", "error"},
      {"ResourceReference", deep_unknown.c_str(), "error: maximum nesting depth"},
      {"ResourceReference", fine_unknown.c_str(), R"({"id":"i"})"},
      {"ResourceReference", "{\"id\":\"\\ud800\"}", "error"},
  });
}

TEST(RecordJson, NulByteIsInvalidWhereverItStands) {
  for (const std::string& text :
       {std::string("{\"id\":\"x\"}\0junk", 15), std::string("\0{\"id\":\"x\"}", 11),
        std::string("{\"id\":\"a\0b\"}", 13), std::string("{\"id\":\"x\"}\0", 11)}) {
    EXPECT_TRUE(Reencode("ResourceReference", text).starts_with("error: ")) << text;
  }
}

TEST(RecordJson, InvalidUtf8ReadsAsReplacementCharacter) {
  // A Latin-1 byte, a truncated sequence and an overlong form each become
  // U+FFFD; valid multi-byte text passes unchanged.
  RunCases({
      {"ResourceReference", "{\"name\":\"caf\xe9\"}", "{\"name\":\"caf\xef\xbf\xbd\"}"},
      {"ResourceReference", "{\"name\":\"a\xe2\x82\"}", "{\"name\":\"a\xef\xbf\xbd\xef\xbf\xbd\"}"},
      {"ResourceReference", "{\"name\":\"\xc0\xaf\"}", "{\"name\":\"\xef\xbf\xbd\xef\xbf\xbd\"}"},
      {"ResourceReference", "{\"name\":\"\xe2\x82\xac \xf0\x9f\x98\x80\"}",
       "{\"name\":\"\xe2\x82\xac \xf0\x9f\x98\x80\"}"},
      {"ResourceReference", "{\"name\":\"x\"}\xff", "error"},
  });
}

TEST(RecordJson, TextsAreEscapedForTheWire) {
  RunCases({
      {"ResourceReference", R"({"name":"<a&b>\u2028"})",
       R"({"name":"\u003ca\u0026b\u003e\u2028"})"},
      {"ResourceReference", R"({"name":"tab\tquote\"back\\"})", R"({"name":"tab\tquote\"back\\"})"},
  });
}

TEST(RecordJson, DateTimesKeepOffsetsAndCutToMilliseconds) {
  const auto at = [](const char* text) {
    return std::string(R"({"created_at":")") + text + R"("})";
  };
  struct DateCase {
    const char* in;
    const char* out;  // nullptr: the reading fails
  };
  const DateCase cases[] = {
      {"2019-02-03T04:05:06.1239+01:00", "2019-02-03T04:05:06.123+01:00"},
      {"2019-02-03T04:05:06.999999999+02:00", "2019-02-03T04:05:06.999+02:00"},
      {"2019-02-03T04:05:06+00:00", "2019-02-03T04:05:06.000Z"},
      {"2019-02-03T04:05:06-00:00", "2019-02-03T04:05:06.000Z"},
      {"2019-02-03T04:05:06.5-09:30", "2019-02-03T04:05:06.500-09:30"},
      {"2019-12-31T23:30:00-23:59", "2019-12-31T23:30:00.000-23:59"},
      {"", "1970-01-01T00:00:00.000Z"},
      {"2019-02-03t04:05:06Z", nullptr},
      {"2019-02-03T04:05:06z", nullptr},
      {"2019-02-03T04:05:06.1234567891Z", nullptr},
      {"2019-02-03T04:05:06.Z", nullptr},
      {"2019-02-03T04:05:06", nullptr},
      {"2019-02-03T04:05:06+24:00", nullptr},
      {"2019-02-03T04:05:06+01:60", nullptr},
      {"2019-02-03T04:05:06+0100", nullptr},
      {"2019-02-29T00:00:00Z", nullptr},
      {"2019-02-03T24:00:00Z", nullptr},
      {"2019-02-03T23:59:60Z", nullptr},
      {"19-02-03T04:05:06Z", nullptr},
      {"2019-02-03 04:05:06Z", nullptr},
  };
  for (const auto& c : cases) {
    const std::string got = Reencode("Key", at(c.in));
    if (c.out == nullptr) {
      EXPECT_TRUE(got.starts_with("error: ")) << c.in << " -> " << got;
    } else {
      EXPECT_EQ(got, at(c.out)) << c.in;
    }
  }
  EXPECT_EQ(Reencode("Key", at("2020-02-29T12:00:00Z")), at("2020-02-29T12:00:00.000Z"));
}

TEST(RecordJson, BytesAreStandardBase64) {
  const auto pw = [](const char* text) {
    return std::string(R"({"encrypted_password":")") + text + R"("})";
  };
  EXPECT_EQ(Reencode("InstanceInitializationPassword", pw("")), "{}");
  EXPECT_EQ(Reencode("InstanceInitializationPassword", pw("aGVsbG8=")), pw("aGVsbG8="));
  EXPECT_EQ(Reencode("InstanceInitializationPassword", pw("aGVs\\nbG8=")), pw("aGVsbG8="));
  for (const char* bad : {"aGVsbG8", "aGVsbG8=x", "a===", "aG_s", "aGVsbA==bA=="}) {
    EXPECT_NE(Reencode("InstanceInitializationPassword", pw(bad))
                  .find("error: json: field InstanceInitializationPassword.encrypted_password: "
                        "illegal base64"),
              std::string::npos)
        << bad;
  }
  auto rec = Decode<InstanceInitializationPassword>(pw("AP8Q"));
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->EncryptedPassword, (Bytes{0x00, 0xFF, 0x10}));
}

TEST(RecordJson, UnmarshalBinaryReplacesOnlyOnSuccess) {
  Key key;
  key.Name = "old";
  key.Length = 2048;
  EXPECT_FALSE(key.UnmarshalBinary("not json"));
  EXPECT_FALSE(key.UnmarshalBinary(R"({"name":"new","length":"x"})"));
  EXPECT_EQ(key.Name, "old");
  EXPECT_EQ(key.Length, 2048);
  ASSERT_TRUE(key.UnmarshalBinary(R"({"name":"new"})"));
  EXPECT_EQ(key.Name, "new");
  EXPECT_EQ(key.Length, 0);  // missing from the input: emptied
  ASSERT_TRUE(key.UnmarshalBinary("{}"));
  EXPECT_EQ(key, Key{});

  EXPECT_EQ(MarshalBinary<Key>(nullptr).value(), "");
  key.Name = "k";
  EXPECT_EQ(MarshalBinary(&key).value(), R"({"created_at":"0001-01-01T00:00:00.000Z","name":"k"})");
}

TEST(RecordJson, CompositeUnmarshalJsonReadsInTwoSteps) {
  NetworkInterfaceReference ref;
  ref.Name = "before";
  ref.PrimaryIPV4Address = "10.0.0.1";
  // A failure in the reference part changes nothing.
  EXPECT_FALSE(ref.UnmarshalJSON(R"({"id":5,"primary_ipv4_address":"10.0.0.9"})"));
  EXPECT_EQ(ref.Name, "before");
  EXPECT_EQ(ref.PrimaryIPV4Address, "10.0.0.1");
  // A failure in the own key replaces the reference, keeps the address.
  EXPECT_FALSE(ref.UnmarshalJSON(R"({"name":"after","primary_ipv4_address":7})"));
  EXPECT_EQ(ref.Name, "after");
  EXPECT_EQ(ref.PrimaryIPV4Address, "10.0.0.1");
  ASSERT_TRUE(ref.UnmarshalJSON("null"));
  EXPECT_EQ(ref, NetworkInterfaceReference{});
  ref.Name = "n";
  EXPECT_EQ(ref.MarshalJSON().value(), R"({"name":"n"})");
}

TEST(RecordJson, ListsAndIndentationAtTheTop) {
  auto list = Decode<std::vector<std::optional<ResourceReference>>>(R"([{"name":"a"},null])");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_FALSE((*list)[1].has_value());
  EXPECT_EQ(Encode(*list).value(), R"([{"name":"a"},null])");
  std::vector<Zone> zones(1);
  zones[0].Name = "z";
  zones[0].Region = ZoneRegion{};
  EXPECT_EQ(Encode(zones, 4).value(),
            "[\n    {\n        \"name\": \"z\",\n        \"region\": {}\n    }\n]");
}

}  // namespace
}  // namespace vt::models
