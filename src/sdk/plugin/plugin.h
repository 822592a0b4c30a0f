#pragma once
// The interface every plug-in object implements.

#include <string>
#include <vector>

#include "sdk/plugin/metadata.h"

namespace vt::sdk::plugin {

class PluginContext;

class Plugin {
 public:
  virtual ~Plugin() = default;
  // Called once per start, in both modes.
  virtual PluginMetadata GetMetadata() = 0;
  // Runs one command line; `args` are the process arguments without the
  // program path.
  virtual void Run(PluginContext& context, const std::vector<std::string>& args) = 0;
};

}  // namespace vt::sdk::plugin
