#pragma once
// The plug-in object the runtime drives: its metadata for the host, and the
// run of one command line.

#include <memory>
#include <string>
#include <vector>

#include "sdk/plugin/plugin.h"

namespace vt::plugin {

class QuorlCliPlugin final : public sdk::plugin::Plugin {
 public:
  QuorlCliPlugin() = default;

  // The record of this plug-in: name, versions, the namespace vt-ng and
  // the catalogue's commands in name order. Built anew on every call; reads
  // no field of the object. metadata::Init must have run.
  sdk::plugin::PluginMetadata GetMetadata() override;

  void Run(sdk::plugin::PluginContext& context, const std::vector<std::string>& args) override;
};

}  // namespace vt::plugin
