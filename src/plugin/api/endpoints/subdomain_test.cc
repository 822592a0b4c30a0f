/*
 * Checks how a service's URL is made from another's by swapping the first host label and forcing
 * https, first on a table of ordinary and odd inputs, then on very long ones.
 */
#include "plugin/api/endpoints/subdomain.h"

#include <gtest/gtest.h>

namespace vt::plugin::api::endpoints {
namespace {

TEST(ReplaceSubDomainAndForceSSL, ReplacesFirstLabelAndForcesHttps) {
  struct Case {
    const char* url;
    const char* want;
  };
  const Case cases[] = {
      {"https://iam.eu.cloud.example", "https://resource-manager.eu.cloud.example"},
      {"http://api.eu.cloud.example/some/path?q=1",
       "https://resource-manager.eu.cloud.example/some/path?q=1"},
      {"api.eu.cloud.example", "https://resource-manager.eu.cloud.example"},
      {"api.eu.cloud.example:8443/x", "https://resource-manager.eu.cloud.example:8443/x"},
      // A host without a dot keeps its name; only the scheme changes.
      {"localhost", "https://localhost"},
      {"http://localhost:8080", "https://localhost:8080"},
      {"ftp://files.example", "https://resource-manager.example"},
      {"https://.example", "https://resource-manager.example"},
      {"", ""},
      {"https://api.example/a b", ""},
      {"https://api.example/%zz", ""},
      {"https://api.example/\x01", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceSubDomainAndForceSSL(c.url, "resource-manager"), c.want) << c.url;
}

TEST(ReplaceSubDomainAndForceSSL, LongInputIsHandledInOnePass) {
  const std::string url = "https://" + std::string(1 << 20, 'a') + ".example";
  EXPECT_EQ(ReplaceSubDomainAndForceSSL(url, "rm"), "https://rm.example");
  const std::string dots(1 << 20, '.');
  EXPECT_EQ(ReplaceSubDomainAndForceSSL(dots, "rm"), "https://" + dots);
}

}  // namespace
}  // namespace vt::plugin::api::endpoints
