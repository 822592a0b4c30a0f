/*
 * Checks the network records in isolation, with no server or client: how request bodies are
 * written, which names validation reports, and how response records encode. Request bodies are
 * either filled field by field or decoded from JSON by Read, then passed to MarshalBinary or
 * FailureNames. The results are computed while each table is being built, and the loops merely
 * compare them. Expected texts and name lists are exact, so key order and failure order are part
 * of what is held fixed.
 */
#include "client/network/network_client.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vt::client::network {
namespace {

// Walks nested composites and collects the leaf names in order.
void Names(const vt::models::ValidationError& e, std::vector<std::string>& out) {
  if (!e.IsComposite()) {
    out.push_back(e.Name());
    return;
  }
  for (const auto& inner : e.Errors()) Names(inner, out);
}

template <class R>
std::vector<std::string> FailureNames(const R& record) {
  std::vector<std::string> out;
  if (auto r = record.Validate(); !r) Names(r.error(), out);
  return out;
}

// Builds a record from JSON for the validation rows. A decoding failure is reported but does not
// stop the test, so the partly filled record still goes on to validation.
template <class R>
R Read(std::string_view json) {
  R record;
  EXPECT_TRUE(record.UnmarshalBinary(json)) << json;
  return record;
}

TEST(NetworkBodies, WriteTheirKeysByTheirSendingRules) {
  // All three fields are set to zero, but the result is {"code":0,"type":0}: code and type are
  // optional, so a present zero is sent, while a zero port counts as unset.
  PostNetworkAclsNetworkACLIDRulesBody zeros;
  zeros.Code = 0;
  zeros.Type = 0;
  zeros.PortMin = 0;
  PostNetworkAclsNetworkACLIDRulesBody full;
  full.Action = "allow";
  full.Before = PostNetworkAclsNetworkACLIDRulesParamsBodyBefore{"r-0"};
  full.Code = 3;
  full.Destination = "10.0.0.0/8";
  full.Direction = "ingress";
  full.Name = "r1";
  full.PortMax = 443;
  full.PortMin = 80;
  full.Protocol = "tcp";
  full.Source = "0.0.0.0/0";
  full.SourcePortMax = 2;
  full.SourcePortMin = 1;
  full.Type = 8;
  // The rule item differs from the rule body above: its code bound is the text "0" and is sent,
  // while its port of 0 is left out.
  RulesItems0 item;
  item.CodeMin = "0";
  item.PortMin = 0;
  PostNetworkAclsBody acl;
  acl.Rules = std::vector<std::optional<RulesItems0>>{item, std::nullopt};
  // Direction and protocol stay unset here. The add body writes them as null anyway, whereas the
  // update body below drops a direction without a value.
  PostSecurityGroupsSecurityGroupIDRulesBody add;
  add.Code = 0;
  PatchSecurityGroupsSecurityGroupIDRulesIDBody update;
  update.Direction = "";
  PostVpcsBody vpc;
  vpc.IsDefault = false;
  // A present reference with nothing in it is still written, as {}. The false flag before it
  // disappears, and so does the empty rule list of the group below.
  vpc.ResourceGroup.emplace();
  PostSecurityGroupsBody group;
  group.Rules.emplace();
  group.Vpc.emplace();
  struct Row {
    const char* what;
    std::string got;
    std::string want;
  };
  const Row rows[] = {
      {"optional code and type are sent as 0, a zero port is not", zeros.MarshalBinary().value(),
       R"({"code":0,"type":0})"},
      {"a full rule body in its key order", full.MarshalBinary().value(),
       R"({"action":"allow","before":{"id":"r-0"},"code":3,"destination":"10.0.0.0/8","direction":"ingress",)"
       R"("name":"r1","port_max":443,"port_min":80,"protocol":"tcp","source":"0.0.0.0/0","source_port_max":2,)"
       R"("source_port_min":1,"type":8})"},
      {"rule items carry code bounds as texts, absent items as null", acl.MarshalBinary().value(),
       R"({"rules":[{"code_min":"0"},null]})"},
      {"the rule add always writes direction and protocol", add.MarshalBinary().value(),
       R"({"code":0,"direction":null,"protocol":null})"},
      {"the rule update never writes empty values", update.MarshalBinary().value(), "{}"},
      {"a false default flag is left out, a present reference kept", vpc.MarshalBinary().value(),
       R"({"resource_group":{}})"},
      {"an empty rule list is left out", group.MarshalBinary().value(), R"({"vpc":{}})"},
      {"a public gateway names its VPC and zone always",
       PostPublicGatewaysBody{}.MarshalBinary().value(), R"({"vpc":null,"zone":null})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.got, row.want);
  }
}

// The prefix of a name depends on the record: "body", "request body", "AddressPoolPrefixTemplate"
// or the name of the response such as "getVpcsOK". Items inside a list have no prefix at all.
TEST(NetworkBodies, ValidationNamesFollowTheBodyParameter) {
  struct Row {
    const char* what;
    std::vector<std::string> got;
    std::vector<std::string> want;
  };
  PostPublicGatewaysBody gateway_with_refs;
  // The reference exists but holds no identifier, which satisfies the requirement and leaves
  // nothing to fail. The zone is present too, and its name fails because it starts with a digit.
  gateway_with_refs.Vpc.emplace();
  gateway_with_refs.Zone.emplace().Name = "9z";
  // Several rows come in pairs that mark a limit. A page limit of 101 fails and 100 passes; a
  // total of -1 fails and 0 passes. An identifier passes in upper case but not without its
  // hyphens. A link without a scheme fails, while an https address passes. In the rule item row,
  // the null is skipped and the last item's bad action goes unreported, because the check stops at
  // the first failing item.
  const Row rows[] = {
      {"empty public gateway creation",
       FailureNames(PostPublicGatewaysBody{}),
       {"body.vpc", "body.zone"}},
      {"present references are checked by their own rules",
       FailureNames(gateway_with_refs),
       {"body.zone.name"}},
      {"rename of a security group",
       FailureNames(Read<PatchSecurityGroupsIDBody>(R"({"name":"1bad"})")),
       {"request body.name"}},
      {"security group creation does not check its own name",
       FailureNames(Read<PostSecurityGroupsBody>(R"({"name":"1bad","vpc":{"id":"x"}})")),
       {"body.vpc.id"}},
      {"rule items name their failures without a prefix or position",
       FailureNames(Read<PostNetworkAclsBody>(
           R"({"rules":[null,{"action":"Allow","direction":"out","name":"9"},{"action":"x"}]})")),
       {"action", "direction", "name"}},
      {"a rule's before identifier in upper case passes",
       FailureNames(Read<PatchNetworkAclsNetworkACLIDRulesIDBody>(
           R"({"before":{"id":"ABCDEF01-2345-6789-ABCD-EF0123456789"}})")),
       {}},
      {"a before identifier without hyphens fails",
       FailureNames(Read<PatchNetworkAclsNetworkACLIDRulesIDBody>(
           R"({"before":{"id":"abcdef0123456789abcdef0123456789"}})")),
       {"body.before.id"}},
      {"the rule add requires direction and protocol",
       FailureNames(PostSecurityGroupsSecurityGroupIDRulesBody{}),
       {"body.direction", "body.protocol"}},
      {"present but empty direction and protocol fail their values",
       FailureNames(Read<PostSecurityGroupsSecurityGroupIDRulesBody>(
           R"({"direction":"","protocol":"ICMP"})")),
       {"body.direction", "body.protocol"}},
      {"subnet attachment bodies",
       FailureNames(Read<PutSubnetsSubnetIDNetworkACLBody>(R"({"id":"nope"})")),
       {"request body.id"}},
      {"address prefix template",
       FailureNames(Read<PostVpcsVpcIDAddressPrefixesBody>(
           R"({"cidr":"anything","name":"a.b","zone":{"name":"1"}})")),
       {"AddressPoolPrefixTemplate.name", "AddressPoolPrefixTemplate.zone.name"}},
      {"list page",
       FailureNames(Read<GetNetworkAclsOKBody>(R"({"limit":101,"next":{},"total_count":-1})")),
       {"getNetworkAclsOK.limit", "getNetworkAclsOK.network_acls", "getNetworkAclsOK.next.href",
        "getNetworkAclsOK.total_count"}},
      {"list page at its bounds",
       FailureNames(Read<GetNetworkAclsNetworkACLIDRulesOKBody>(
           R"({"first":{"href":"https://api/v1/network_acls/a/rules"},"limit":100,"rules":[],"total_count":0})")),
       {}},
      {"a link without scheme",
       FailureNames(Read<GetVpcsOKBody>(R"({"first":{"href":"/v1/vpcs"},"vpcs":[]})")),
       {"getVpcsOK.first.href"}},
      {"address prefixes need no list",
       FailureNames(Read<GetVpcsVpcIDAddressPrefixesOKBody>("{}")),
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.got, row.want);
  }
}

// Response records are written under their field name, "Payload" with a capital, while the payload
// inside keeps its own JSON keys.
TEST(NetworkResponses, WriteThemselvesKeyedByFieldName) {
  GetFloatingIpsIDOK found;
  // Only the address is set, yet created_at appears as well: an unset time is written as the year
  // 1 and not left out.
  found.Payload.emplace().Address = "169.63.70.18";
  EXPECT_EQ(vt::models::Encode(found).value(),
            R"({"Payload":{"address":"169.63.70.18","created_at":"0001-01-01T00:00:00.000Z"}})");
  // An absent payload is written as null, whereas a record without fields, as in the next line,
  // gives an empty object.
  EXPECT_EQ(vt::models::Encode(PatchFloatingIpsIDOK{}).value(), R"({"Payload":null})");
  EXPECT_EQ(vt::models::Encode(DeleteFloatingIpsIDNoContent{}).value(), "{}");
}

}  // namespace
}  // namespace vt::client::network
