/*
 * Runs the key commands against the compute service. Each handler that takes arguments checks them
 * before it builds a request, announces the work, fills a parameter struct, calls the client and
 * turns the outcome into output or a failure Result. Get, Create and Set hand the returned key to
 * Show together with print, while List builds table rows page by page through PagedList. Delete
 * must first get a confirmation, and Create must first settle the key text and the resource group.
 */
#include "plugin/commands/kx/compute/keys.h"

#include "plugin/commands/kx/compute/service_client.h"
#include "plugin/commands/kx/compute/strings.h"
#include "platform/text.h"

namespace vt::plugin::commands::kx::compute {

namespace cc = client::compute;

Keys::Keys(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context,
           std::unique_ptr<cc::ComputeClient> client, platform::FileSystem& files)
    : Frame(ui, context, files), Client(std::move(client)) {}

// No file system is passed, so "@" arguments are read through the default,
// platform::DiskFileSystem(). The object is built in place in the caller, which matters because
// its unique_ptr client cannot be copied.
Keys NewKeys(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context) {
  return Keys(ui, context, NewComputeClient(context));
}

std::string ShortFingerprint(std::string_view fingerprint) {
  const size_t colon = fingerprint.find(':');
  if (colon == std::string_view::npos) return "-";
  std::string_view digest = fingerprint.substr(colon + 1);
  // Without a second ":" find gives npos and substr keeps everything. "MD5:ab:cd:ef" becomes
  // "ab:cd:ef" above and "ab" here.
  digest = digest.substr(0, digest.find(':'));
  // substr stops at the end of a shorter digest, and ".." is added even when nothing was cut, so
  // "x:" gives "..".
  return std::string(digest.substr(0, 16)) + "..";
}

Result Keys::List(const cli::Context& c) {
  Progress(c, "Listing keys under account {{.AccountName}} as user {{.Username}}...");
  auto listed = PagedList<models::Key>(
      c,
      Labels(ComputeHeaders,
             {"ID", "Name", "Type", "Length", "FingerPrint", "Created", "Resource Group"}),
      [&](const std::string& token) -> PageResult<models::Key> {
        cc::GetKeysParams params;
        // An empty token means the first page, for which Start stays unset.
        if (!token.empty()) params.Start = token;
        auto ok = Client->GetKeys(params);
        if (!ok) return std::unexpected(ok.error().Text());
        return Page<models::Key>{ItemsOf(Payload(*ok).Keys), utils::GetNext(Payload(*ok).Next)};
      },
      [](const models::Key& k) -> std::vector<std::string> {
        // The cells must stay in the order of the labels above.
        return {k.ID,
                k.Name,
                k.Type,
                Number32(k.Length),
                ShortFingerprint(k.Fingerprint),
                Time(k.CreatedAt),
                Short(k.ResourceGroup)};
      });
  if (!listed) return ServiceFailure("Failed to list SSH keys.", listed.error());
  return {};
}

Result Keys::Get(const cli::Context& c) {
  // Must come before Args()[0] is read. Surplus arguments fail here too, not just missing ones.
  if (!HasArgs(c, 1)) return UsageFailureT("key id is required");
  const std::string& id = c.Args()[0];
  Progress(c, "Getting key {{.KeyID}} under account {{.AccountName}} as user {{.Username}}...",
           {{"KeyID", Entity(id)}});
  cc::GetKeysIDParams params;
  // The id goes in as typed and is escaped when the request path is built: "a/b" is requested as
  // /keys/a%2Fb.
  params.ID = id;
  auto ok = Client->GetKeysID(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  return Show(c, Payload(*ok), &Keys::print);
}

Result Keys::Create(const cli::Context& c) {
  if (!HasArgs(c, 2)) return UsageFailureT("key name and content are required");
  const std::string& name = c.Args()[0];
  const std::string& key = c.Args()[1];
  auto text = FileArgument(key);
  // The error already names the file and the cause, so it is passed on unchanged.
  if (!text) return std::unexpected(text.error());
  // The key travels as JSON text: bytes that are not UTF-8 could only be
  // sent replaced, and the service would store another key than the file's.
  if (key.starts_with('@') && !platform::IsValidUtf8(*text)) {
    return UsageFailure(i18n::T("failed reading file") + " " + key + ": " +
                        i18n::T("not valid UTF-8 text"));
  }
  // Conflicting flags or an ambiguous group name end the command here, before the progress line
  // and the POST.
  auto group = ChooseResourceGroup(c);
  if (!group) return std::unexpected(group.error());
  Progress(c,
           "Creating key {{.Name}} in resource group {{.ResourceGroup}} under account "
           "{{.AccountName}} as user "
           "{{.Username}}...",
           {{"Name", Entity(name)}, {"ResourceGroup", Entity(group->label)}});
  cc::PostKeysParams params;
  params.Body.Name = name;
  params.Body.PublicKey = std::move(*text);
  // emplace makes the group present even when its id is empty; the body then carries
  // "resource_group":{} instead of leaving the field out.
  params.Body.ResourceGroup.emplace().ID = group->id;
  auto ok = Client->PostKeys(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  return Show(c, Payload(*ok), &Keys::print);
}

Result Keys::Set(const cli::Context& c) {
  if (!HasArgs(c, 1)) return UsageFailureT("key id is required");
  const std::string& id = c.Args()[0];
  const std::string name = c.String("name");
  // A missing --name and an empty one both arrive as an empty string and get the same message.
  if (name.empty()) return UsageFailureT("key name is required");
  Progress(c, "Updating key {{.KeyID}} under account {{.AccountName}} as user {{.Username}}...",
           {{"KeyID", Entity(id)}});
  cc::PatchKeysIDParams params;
  params.ID = id;
  params.Body.Name = name;
  auto ok = Client->PatchKeysID(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  return Show(c, Payload(*ok), &Keys::print);
}

Result Keys::Delete(const cli::Context& c) {
  if (!HasArgs(c, 1)) return UsageFailureT("key id is required");
  const std::string& id = c.Args()[0];
  // There are three outcomes: an error when no answer could be read, an abort, or consent. Only
  // consent reaches the request below.
  auto confirmed = ConfirmDelete(
      c, "This will delete key {{.KeyID}} and cannot be undone. Continue?", {{"KeyID", id}});
  if (!confirmed) return std::unexpected(confirmed.error());
  // Declining is not a failure: the command succeeds without sending anything.
  if (*confirmed == Confirmation::kAborted) return {};
  ProgressAlways("Deleting key {{.KeyID}} under account {{.AccountName}} as user {{.Username}}...",
                 {{"KeyID", Entity(id)}});
  cc::DeleteKeysIDParams params;
  params.ID = id;
  if (auto ok = Client->DeleteKeysID(params); !ok) return ServiceFailure(ok.error().Text());
  Deleted("Key {{.KeyID}} is deleted.", {{"KeyID", id}});
  return {};
}

// Unlike the list, this shows the fingerprint uncut and the public key itself.
void Keys::print(const models::Key& key) {
  DetailView(ComputeHeaders, {{"ID", key.ID},
                              {"Name", key.Name},
                              {"Type", key.Type},
                              {"Length", Number32(key.Length)},
                              {"FingerPrint", key.Fingerprint},
                              {"Key", key.PublicKey},
                              {"Created", Time(key.CreatedAt)},
                              {"Resource Group", Long(key.ResourceGroup)}});
}

}  // namespace vt::plugin::commands::kx::compute
