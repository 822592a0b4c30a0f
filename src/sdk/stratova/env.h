#pragma once
// The host passes part of its settings through environment variables, most
// of them under a current name (QUENORCLOUD_...) and a legacy one
// (STRATOVA_...). An Env is such a list of names, current name first.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "platform/error.h"

namespace vt::sdk::stratova {

class Env {
 public:
  Env(std::initializer_list<std::string_view> names);

  // The value of the first variable of the list that is set to a non-empty
  // text; empty when there is none. Read anew on every call.
  std::string Get(const platform::Environment& env = platform::ProcessEnvironment()) const;
  // Sets every variable of the list to `value`, in order.
  platform::Result<void> Set(std::string_view value,
                             platform::Environment& env = platform::ProcessEnvironment()) const;

  const std::vector<std::string>& Names() const { return names_; }

 private:
  std::vector<std::string> names_;
};

// The lists the runtime consults. Each is built on its first use, so no
// component can read one before it exists, whatever the start-up order.
const Env& TraceEnv();            // QUENORCLOUD_TRACE, STRATOVA_TRACE
const Env& ColorEnv();            // QUENORCLOUD_COLOR, STRATOVA_COLOR
const Env& HTTPTimeoutEnv();      // QUENORCLOUD_HTTP_TIMEOUT, STRATOVA_HTTP_TIMEOUT
const Env& HomeEnv();             // QUENORCLOUD_HOME, STRATOVA_HOME
const Env& ConfigHomeEnv();       // QUENORCLOUD_CONFIG_HOME only
const Env& CLINameEnv();          // QUENORCLOUD_CLI, STRATOVA_CLI
const Env& PluginNamespaceEnv();  // QUENORCLOUD_PLUGIN_NAMESPACE, STRATOVA_PLUGIN_NAMESPACE

}  // namespace vt::sdk::stratova
