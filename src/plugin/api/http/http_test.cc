/*
 * Checks the header values and the client settings that the HTTP set-up derives from a host
 * configuration. Both tests run a table of cases, write the case's JSON as the main file of a fake
 * host, open a configuration over it and compare what comes out.
 */
#include "plugin/api/http/http.h"

#include <gtest/gtest.h>

#include "sdk/stratova/configuration/core_config/test_support.h"

namespace vt::plugin::api::http {
namespace {

namespace cc = sdk::stratova::configuration::core_config;

TEST(ResourceManagerHTTP, AcceptLanguageFormsOfTheLocale) {
  struct Case {
    const char* configured;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"de_DE", {"de-DE", "de", "en-US", "en"}},
      {"zh_Hans", {"zh-Hans", "zh", "en-US", "en"}},
      {"en_US", {"en-US", "en"}},
  };
  for (const auto& c : cases) {
    cc::testing::Host host;
    host.fs.Put(cc::testing::kMainPath, std::string(R"({"Locale":")") + c.configured + "\"}");
    auto config = host.New();
    // Both detector values are empty, so the expected locale has to come from the configuration
    // file.
    const plugin::i18n::detection::FixedDetector detector("", "");
    EXPECT_EQ(acceptLangs(*config, detector), c.want) << c.configured;
    const auto header = DefaultHeader(*config, detector);
    EXPECT_EQ(header.at("Accept-Language"), c.want);
    EXPECT_EQ(header.at("User-Agent"), std::vector<std::string>{"vantor-ng 0.1.3 / windows "});
  }
}

TEST(ResourceManagerHTTP, ClientSettingsFromEnvironmentAndConfiguration) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* config;
    int64_t want_seconds;
    bool want_verify;
  };
  // The environment wins over the file (15 over 40) and a plus sign is accepted. "1.5" is no whole
  // number, so the configured 3 stays; "-4" with nothing configured ends as 0.
  const Case cases[] = {
      {{}, R"({"HTTPTimeout":40})", 40, true},
      {{{"QUENORCLOUD_HTTP_TIMEOUT", "15"}}, R"({"HTTPTimeout":40,"SSLDisabled":true})", 15, false},
      {{{"STRATOVA_HTTP_TIMEOUT", "+7"}}, R"({})", 7, true},
      {{{"QUENORCLOUD_HTTP_TIMEOUT", "1.5"}}, R"({"HTTPTimeout":3})", 3, true},
      {{{"QUENORCLOUD_HTTP_TIMEOUT", "-4"}}, R"({})", 0, true},
  };
  for (const auto& c : cases) {
    cc::testing::Host host;
    host.fs.Put(cc::testing::kMainPath, c.config);
    auto config = host.New();
    platform::FakeEnvironment env(c.env);
    const auto client = NewHTTPClient(*config, env);
    EXPECT_EQ(client.options.total_timeout, std::chrono::seconds(c.want_seconds)) << c.config;
    EXPECT_EQ(client.options.verify_tls, c.want_verify) << c.config;
    // These two limits stay the same for every case, even where the total time-out is shorter, as
    // with 7 seconds.
    EXPECT_EQ(client.options.connect_timeout, std::chrono::seconds(30));
    EXPECT_EQ(client.options.tls_handshake_timeout, std::chrono::seconds(10));
    EXPECT_FALSE(client.options.proxy.has_value());
  }
}

}  // namespace
}  // namespace vt::plugin::api::http
