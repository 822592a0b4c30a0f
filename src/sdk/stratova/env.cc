/*
 * Resolves a setting from an ordered list of variable names and writes it back under all of them.
 * Get walks the list in order and stops at the first non-empty value, while Set never stops early,
 * so readers of either name see the same text. The accessors below hand out shared constant lists.
 */
#include "sdk/stratova/env.h"

namespace vt::sdk::stratova {

Env::Env(std::initializer_list<std::string_view> names) {
  names_.reserve(names.size());
  for (auto n : names) names_.emplace_back(n);
}

std::string Env::Get(const platform::Environment& env) const {
  // A variable set to the empty text counts as unset, so an empty current
  // name never hides a legacy one.
  for (const auto& name : names_) {
    // With QUENORCLOUD_TRACE empty and STRATOVA_TRACE=true, the first pass falls through and the
    // second returns "true".
    if (auto v = env.Get(name); v && !v->empty()) return *v;
  }
  return "";
}

platform::Result<void> Env::Set(std::string_view value, platform::Environment& env) const {
  for (const auto& name : names_) env.Set(name, std::string(value));
  return {};
}

const Env& TraceEnv() {
  static const Env env{"QUENORCLOUD_TRACE", "STRATOVA_TRACE"};
  return env;
}
const Env& ColorEnv() {
  static const Env env{"QUENORCLOUD_COLOR", "STRATOVA_COLOR"};
  return env;
}
const Env& HTTPTimeoutEnv() {
  static const Env env{"QUENORCLOUD_HTTP_TIMEOUT", "STRATOVA_HTTP_TIMEOUT"};
  return env;
}
const Env& HomeEnv() {
  static const Env env{"QUENORCLOUD_HOME", "STRATOVA_HOME"};
  return env;
}
const Env& ConfigHomeEnv() {
  static const Env env{"QUENORCLOUD_CONFIG_HOME"};
  return env;
}
const Env& CLINameEnv() {
  static const Env env{"QUENORCLOUD_CLI", "STRATOVA_CLI"};
  return env;
}
const Env& PluginNamespaceEnv() {
  static const Env env{"QUENORCLOUD_PLUGIN_NAMESPACE", "STRATOVA_PLUGIN_NAMESPACE"};
  return env;
}

}  // namespace vt::sdk::stratova
