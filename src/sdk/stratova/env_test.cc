/*
 * Checks the name lists against fake environments, so the real process environment plays no part.
 * One table drives Get through the public lists. A second test checks that Set reaches both trace
 * names.
 */
#include "sdk/stratova/env.h"

#include <gtest/gtest.h>

namespace vt::sdk::stratova {
namespace {

TEST(Env, GetTakesFirstNonEmptyName) {
  struct Case {
    const char* name;
    // A reference is enough, as the accessors return static lists that outlive the table.
    const Env& list;
    std::map<std::string, std::string> vars;
    std::string want;
  };
  // The STRATOVA_CONFIG_HOME row expects empty text because that list holds the current name
  // alone; giving it a legacy name would break this row.
  const Case cases[] = {
      {"empty current name does not hide legacy",
       TraceEnv(),
       {{"QUENORCLOUD_TRACE", ""}, {"STRATOVA_TRACE", "true"}},
       "true"},
      {"current name wins",
       ColorEnv(),
       {{"QUENORCLOUD_COLOR", "false"}, {"STRATOVA_COLOR", "true"}},
       "false"},
      {"legacy alone", CLINameEnv(), {{"STRATOVA_CLI", "qc"}}, "qc"},
      {"nothing set", HTTPTimeoutEnv(), {}, ""},
      {"config home has no legacy name", ConfigHomeEnv(), {{"STRATOVA_CONFIG_HOME", "/x"}}, ""},
      {"config home", ConfigHomeEnv(), {{"QUENORCLOUD_CONFIG_HOME", "/cfg/"}}, "/cfg/"},
      {"home", HomeEnv(), {{"STRATOVA_HOME", "/h"}}, "/h"},
      {"namespace", PluginNamespaceEnv(), {{"QUENORCLOUD_PLUGIN_NAMESPACE", "vt-ng"}}, "vt-ng"},
  };
  for (const auto& c : cases) {
    platform::FakeEnvironment env(c.vars);
    EXPECT_EQ(c.list.Get(env), c.want) << c.name;
  }
}

TEST(Env, SetWritesEveryName) {
  platform::FakeEnvironment env;
  ASSERT_TRUE(TraceEnv().Set("/tmp/trace.log", env));
  EXPECT_EQ(env.Get("QUENORCLOUD_TRACE"), "/tmp/trace.log");
  EXPECT_EQ(env.Get("STRATOVA_TRACE"), "/tmp/trace.log");
}

}  // namespace
}  // namespace vt::sdk::stratova
