#pragma once
// The key commands: keys (List), key (Get), key-create (Create),
// key-update (Set) and key-delete (Delete).

#include <memory>
#include <string_view>

#include "client/compute/compute_client.h"
#include "models/key.h"
#include "plugin/commands/kx/frame.h"

namespace vt::plugin::commands::kx::compute {

class Keys : public Frame {
 public:
  Keys(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context,
       std::unique_ptr<client::compute::ComputeClient> client,
       platform::FileSystem& files = platform::DiskFileSystem());

  std::unique_ptr<client::compute::ComputeClient> Client;

  // keys [--json]
  Result List(const cli::Context& c);
  // key KEY_ID [--json]
  Result Get(const cli::Context& c);
  // key-create KEY_NAME (KEY | @KEY_FILE) [--resource-group-id ID |
  // --resource-group-name NAME] [--json]
  Result Create(const cli::Context& c);
  // key-delete KEY_ID [-f]
  Result Delete(const cli::Context& c);
  // key-update KEY_ID --name NEW_NAME [--json]
  Result Set(const cli::Context& c);

 private:
  void print(const models::Key& key);
};

// The fingerprint as the key list shows it: the part after the first ":"
// (up to the next one), cut to sixteen characters and followed by "..";
// "-" for a fingerprint without ":".
std::string ShortFingerprint(std::string_view fingerprint);

// A handler whose compute client talks to the VPC API of the context.
Keys NewKeys(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context);

}  // namespace vt::plugin::commands::kx::compute
