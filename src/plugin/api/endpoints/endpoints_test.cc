/*
 * Checks which source wins when a service's endpoint is looked up. Config writes the host
 * configuration as JSON into a test host, and a FakeEnvironment stands in for the process
 * environment, so the machine running the tests has no influence. The first test tries the
 * resource manager's rules one by one; the second asks a single locator for several services to
 * show where their rules differ.
 */
#include "plugin/api/endpoints/endpoints.h"

#include <gtest/gtest.h>

#include "sdk/stratova/configuration/core_config/test_support.h"

namespace vt::plugin::api::endpoints {
namespace {

namespace cc = sdk::stratova::configuration::core_config;

// The tables fill this by position, so the field order matters. A variable missing from the map is
// unset, which differs from one present with an empty value.
struct HostSetup {
  std::map<std::string, std::string> env;
  const char* cloud_type;
  const char* cloud_name;
  const char* api;
  const char* iam;
};

// The values are pasted into the JSON without escaping, so they must not contain quotes or
// backslashes.
std::shared_ptr<cc::ReadWriter> Config(cc::testing::Host& host, const HostSetup& s) {
  host.fs.Put(cc::testing::kMainPath, std::string(R"({"CloudType":")") + s.cloud_type +
                                          R"(","CloudName":")" + s.cloud_name +
                                          R"(","APIEndpoint":")" + s.api + R"(","IAMEndpoint":")" +
                                          s.iam + R"("})");
  return host.New();
}

// The order under test is variable, then stored IAM endpoint for a dedicated cloud, then cloud
// name, then API endpoint. The dedicated staging case has no IAM endpoint and so lands on the
// staging host, ignoring its API endpoint. With nothing set at all the answer is empty.
TEST(EndpointLocator, ResourceManagerEndpointRules) {
  struct Case {
    HostSetup setup;
    const char* want;
  };
  const Case cases[] = {
      {{{{"RESOURCE_MANAGER_ENDPOINT", "http://127.0.0.1:8080"}},
        "dedicated",
        "stratova",
        "",
        "https://iam.x.y"},
       "http://127.0.0.1:8080"},
      {{{{"RESOURCE_MANAGER_ENDPOINT", ""}}, "", "stratova", "", ""},
       "https://resource-manager.cloud.quenor.example"},
      {{{}, "dedicated", "stratova", "https://api.a.b", "https://iam.d1.example/path"},
       "https://resource-manager.d1.example/path"},
      // IAM_ENDPOINT does not move a dedicated cloud's resource manager.
      {{{{"IAM_ENDPOINT", "https://iam.other.example"}},
        "dedicated",
        "",
        "",
        "http://iam.d1.example"},
       "https://resource-manager.d1.example"},
      {{{}, "dedicated", "staging", "https://api.a.b", ""},
       "https://resource-manager.test.cloud.quenor.example"},
      {{{}, "public", "stratova", "https://api.elsewhere.example", ""},
       "https://resource-manager.cloud.quenor.example"},
      {{{}, "public", "local", "http://api.my.cloud/v2", ""},
       "https://resource-manager.my.cloud/v2"},
      {{{}, "public", "local", "localhost:9000", ""}, "https://localhost:9000"},
      {{{}, "public", "", "", ""}, ""},
  };
  for (const auto& c : cases) {
    // Each case gets its own host and environment. Both are declared before the locator and so
    // destroyed after it, as it holds a pointer to the environment.
    cc::testing::Host host;
    platform::FakeEnvironment env(c.setup.env);
    auto locator = NewEndpointLocator(Config(host, c.setup), env);
    EXPECT_EQ(locator->ResourceManagerEndpoint(), c.want)
        << c.setup.cloud_type << " " << c.setup.api;
    // A configuration that reports errors fails the case even if the endpoint happens to match.
    EXPECT_TRUE(host.Errors().empty());
  }
}

TEST(EndpointLocator, OtherServicesFollowTheSameRules) {
  cc::testing::Host host;
  platform::FakeEnvironment env(
      {{"IAM_ENDPOINT", "https://iam.env.example"}, {"QVRN_ENDPOINT", ""}});
  // The concrete class is used because GetQVRNAPIUrl is not part of the EndpointLocator interface.
  endpointLocator locator(
      Config(host, {{}, "public", "local", "https://api.eu.example", "https://iam.cfg.example"}),
      env);
  EXPECT_EQ(locator.IAMEndpoint(), "https://iam.env.example");
  EXPECT_EQ(locator.IAMPAPEndpoint(), "https://iam.cfg.example");
  // The empty QVRN_ENDPOINT counts as unset, so the label goes onto the API endpoint.
  EXPECT_EQ(locator.QVRNEndpoint(), "https://qvrn.eu.example");
  EXPECT_EQ(locator.GetQVRNAPIUrl("/v1/x"), "https://qvrn.eu.example/v1/x");
  EXPECT_EQ(locator.UsageV4Endpoint(), "https://metering-reporting.eu.example");
  EXPECT_EQ(locator.V2UsageEndpoint(), "https://rated-usage.eu.example");
  // "local" is neither of the fixed clouds, so the global rule falls back to the API endpoint.
  EXPECT_EQ(locator.AccountManagementEndpoint(), "https://accountmanagement.eu.example");
  EXPECT_EQ(locator.UAAEndpoint(), "") << "no Cloud Foundry target";
}

}  // namespace
}  // namespace vt::plugin::api::endpoints
