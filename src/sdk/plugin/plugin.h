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
  // Runs one command line and answers its exit code (0: success); `args`
  // are the process arguments without the program path. The runtime, not
  // the plug-in, ends the process, after its own checks of the run.
  virtual int Run(PluginContext& context, const std::vector<std::string>& args) = 0;
};

}  // namespace vt::sdk::plugin
