/*
 * Carries out the commands on instances themselves: list, get, create, delete, update and reading
 * the initialization values. Each command checks its arguments, fills a request, sends it through
 * the shared Client and turns an error into a ServiceFailure. Commands that yield one instance
 * pass it to Show with print as the text form, while the list goes page by page through PagedList.
 * Deletion asks for confirmation before anything is sent. Create does all its local checks and
 * file reading first, so that bad input ends the command before a request to create an instance
 * goes out.
 */
#include "plugin/commands/kx/compute/instances.h"

#include "models/base64.h"
#include "models/instance_initialization.h"
#include "plugin/commands/kx/compute/service_client.h"
#include "plugin/commands/kx/compute/strings.h"
#include "sdk/stratova/terminal/format.h"
#include "platform/text.h"

namespace vt::plugin::commands::kx::compute {

namespace cc = client::compute;
using i18n::T;

// The base Frame gets the terminal, the context and the file system; the client is moved in, so
// this object owns it and is the one to destroy it.
Instances::Instances(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context,
                     std::unique_ptr<cc::ComputeClient> client, platform::FileSystem& files)
    : Frame(ui, context, files), Client(std::move(client)) {}

// Builds the command object with a client made from the same plugin context, and leaves the file
// system to the default of the constructor.
Instances NewInstances(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context) {
  return Instances(ui, context, NewComputeClient(context));
}

// Gives PagedList the labels, a function for one page and a function for one row. The eleven
// labels and the eleven cells are matched by position, so they must be changed together.
Result Instances::List(const cli::Context& c) {
  Progress(c, "Listing instances under account {{.AccountName}} as user {{.Username}}...");
  auto listed = PagedList<models::Instance>(
      c,
      Labels(ComputeHeaders, {"ID", "Name", "Address", "Profile", "Image", "Created", "Status",
                              "VPC", "Zone", "Bandwidth", "Resource Group"}),
      [&](const std::string& token) -> PageResult<models::Instance> {
        cc::GetInstancesParams params;
        // Start is set from the second page on; the first call comes with an empty token and asks
        // without a starting point.
        if (!token.empty()) params.Start = token;
        auto ok = Client->GetInstances(params);
        // Just the error text leaves the page function; the ServiceFailure is made after PagedList
        // has returned.
        if (!ok) return std::unexpected(ok.error().Text());
        return Page<models::Instance>{ItemsOf(Payload(*ok).Instances),
                                      utils::GetNext(Payload(*ok).Next)};
      },
      [](const models::Instance& i) -> std::vector<std::string> {
        // Nested objects may be missing from an instance. Those read directly here are tested
        // first and give "-" when absent, so an instance without a zone still gets a full row.
        return {i.ID,
                i.Name,
                i.PrimaryNetworkInterface ? i.PrimaryNetworkInterface->PrimaryIPV4Address : "-",
                i.Profile ? i.Profile->Name : "-",
                Short(i.Image),
                Time(i.CreatedAt),
                i.Status,
                Short(i.Vpc),
                i.Zone ? i.Zone->Name : "-",
                Number(i.Bandwidth),
                Short(i.ResourceGroup)};
      });
  if (!listed) return ServiceFailure(listed.error());
  return {};
}

Result Instances::Get(const cli::Context& c) {
  if (!HasArgs(c, 1)) return UsageFailureT("instance id is required");
  const std::string& id = c.Args()[0];
  Progress(
      c, "Getting instance {{.InstanceID}} under account {{.AccountName}} as user {{.Username}}...",
      {{"InstanceID", Entity(id)}});
  cc::GetInstancesIDParams params;
  params.ID = id;
  auto ok = Client->GetInstancesID(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  return Show(c, Payload(*ok), &Instances::print);
}

// Expects six arguments: name, VPC id, zone name, profile name, subnet id and bandwidth. The
// optional parts come from flags.
Result Instances::Create(const cli::Context& c) {
  if (!HasArgs(c, 6)) return UsageFailureT("Missing required parameters. Please check help.");
  const auto& args = c.Args();
  // The last argument is checked first, before any file is read or a resource group is chosen; a
  // value such as "fast" ends in a usage failure.
  const auto bandwidth = ParseDecimal(args[5]);
  if (!bandwidth) return UsageFailureT("Bandwidth should be a number in Mbps. eg: 1000");

  cc::PostInstancesParams params;
  cc::PostInstancesBody& body = params.Body;
  body.Bandwidth = *bandwidth;
  body.Name = args[0];
  // VPC and subnet are referred to by id, but zone and profile by name. Each emplace creates the
  // optional object and returns it for the assignment.
  body.Vpc.emplace().ID = args[1];
  body.Zone.emplace().Name = args[2];
  body.Profile.emplace().Name = args[3];
  auto& primary = body.PrimaryNetworkInterface.emplace();
  // The name of the first interface is fixed and cannot be chosen by an argument; its subnet is
  // the fifth one.
  primary.Name = "primary";
  primary.Subnet.emplace().ID = args[4];

  if (const std::string image = c.String("image-id"); !image.empty())
    body.Image.emplace().ID = image;
  for (std::string& id : utils::CommaSeparated(c.String("key-ids"))) {
    // The key list comes into being with the first id, so a call without keys leaves the field
    // unset instead of sending an empty list.
    if (!body.Keys) body.Keys.emplace();
    body.Keys->emplace_back(std::in_place)->ID = std::move(id);
  }

  // FileArgument turns the value of the flag into the text to send. It can fail, and its error is
  // returned unchanged.
  auto user_data = FileArgument(c.String("user-data"));
  if (!user_data) return std::unexpected(user_data.error());
  // The body is JSON text: bytes that are not UTF-8 could only be sent
  // replaced, so the instance would receive other data than the user gave.
  if (!platform::IsValidUtf8(*user_data)) {
    return UsageFailureT("The user data of '--user-data' is not valid UTF-8 text.");
  }
  body.UserData = std::move(*user_data);

  // Further interfaces are decoded only if the flag was given. Without this check the decoder
  // would also have to cope with the text of an absent flag.
  if (c.IsSet("network-interface")) {
    auto text = FileArgument(c.String("network-interface"));
    if (!text) return std::unexpected(text.error());
    // The target type is taken from the body field, so the accepted JSON follows the model, and a
    // change of the field's type needs no change here.
    auto interfaces = models::Decode<decltype(body.NetworkInterfaces)>(*text);
    if (!interfaces) {
      // The message is already translated and filled in with the decoder's error, hence
      // UsageFailure and not UsageFailureT, which the fixed messages use.
      return UsageFailure(sdk::stratova::terminal::Sprintf(
          T("Unable to unmarshal network interface attachment json: %s\n"),
          {interfaces.error().message}));
    }
    body.NetworkInterfaces = std::move(*interfaces);
  }

  // The group is settled last among the local steps. Its id goes into the request and its label
  // into the progress message, so both must come from the same choice.
  auto group = ChooseResourceGroup(c);
  if (!group) return std::unexpected(group.error());
  body.ResourceGroup.emplace().ID = group->id;

  Progress(c,
           "Creating instance {{.InstanceName}} in resource group {{.ResourceGroup}} under account "
           "{{.AccountName}} as user {{.Username}}...",
           {{"InstanceName", Entity(args[0])}, {"ResourceGroup", Entity(group->label)}});
  auto ok = Client->PostInstances(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  return Show(c, Payload(*ok), &Instances::print);
}

// Takes the id, asks, and sends the request only after a yes. A failed prompt returns its error; a
// declined one counts as success.
Result Instances::Delete(const cli::Context& c) {
  if (!HasArgs(c, 1)) return UsageFailureT("instance id is required");
  const std::string& id = c.Args()[0];
  auto confirmed =
      ConfirmDelete(c, "This will delete instance {{.InstanceID}} and cannot be undone. Continue?",
                    {{"InstanceID", id}});
  if (!confirmed) return std::unexpected(confirmed.error());
  if (*confirmed == Confirmation::kAborted) return {};
  ProgressAlways(
      "Deleting instance {{.InstanceID}} under account {{.AccountName}} as user {{.Username}}...",
      {{"InstanceID", Entity(id)}});
  cc::DeleteInstancesIDParams params;
  params.ID = id;
  if (auto ok = Client->DeleteInstancesID(params); !ok) return ServiceFailure(ok.error().Text());
  Deleted("Instance {{.InstanceID}} is deleted.", {{"InstanceID", id}});
  return {};
}

// Updates name, bandwidth or both. At least one of them has to be given, otherwise the command
// stops before it contacts the service.
Result Instances::Set(const cli::Context& c) {
  if (!HasArgs(c, 1)) return UsageFailureT("instance id is required.");
  const std::string& id = c.Args()[0];
  const std::string name = c.String("name");
  // Tests for the presence of the flag and not for its value, so a bandwidth without a name is
  // enough to pass the check below.
  const bool bandwidth_given = c.IsSet("bandwidth");
  if (name.empty() && !bandwidth_given)
    return UsageFailureT("Please pass at least one of the flags.");
  Progress(
      c,
      "Updating instance {{.InstanceID}} under account {{.AccountName}} as user {{.Username}}...",
      {{"InstanceID", Entity(id)}});
  cc::PatchInstancesIDParams params;
  params.ID = id;
  params.Body.Name = name;
  // The flag is read only when it was given; in the other case the field is 0.
  params.Body.Bandwidth = bandwidth_given ? c.Int64("bandwidth") : 0;
  auto ok = Client->PatchInstancesID(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  return Show(c, Payload(*ok), &Instances::print);
}

// Shows the keys and the password an instance was initialized with. Both parts are optional, and
// in text form each is printed only if present, so the output can consist of one, both or neither.
Result Instances::GetInitParms(const cli::Context& c) {
  if (!HasArgs(c, 1)) return UsageFailureT("instance id is required");
  const std::string& id = c.Args()[0];
  Progress(c,
           "Getting instance initialization values for {{.InstanceID}} under account "
           "{{.AccountName}} as user "
           "{{.Username}}...",
           {{"InstanceID", Entity(id)}});
  cc::GetInstancesInstanceIDInitializationParams params;
  params.InstanceID = id;
  auto ok = Client->GetInstancesInstanceIDInitialization(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  const models::InstanceInitialization& init = Payload(*ok);
  if (JSONWanted(c)) {
    // JSON gets the object as decoded; the rewriting of the password further down concerns the
    // text output alone.
    JSON(init);
    return {};
  }
  // A missing and an empty key list are treated alike: neither the heading nor a table is printed.
  if (init.Keys && !init.Keys->empty()) {
    UI.Say(ComputeHeaders["Keys"]);
    std::vector<std::vector<std::string>> rows;
    for (const auto& key : *init.Keys) {
      if (key) rows.push_back({key->ID, key->Name});
    }
    ListTable(ComputeHeaders, {"ID", "Name"}, rows);
  }
  if (init.Password) {
    // The URL- and file-name-safe alphabet, padded as the standard one.
    std::string password = models::Base64Encode(init.Password->EncryptedPassword);
    // Swaps the two characters that differ between the alphabets and leaves the rest, so "ab+/"
    // becomes "ab-_" and a trailing "=" stays. What is shown is still the encrypted password;
    // nothing here decrypts it.
    for (char& ch : password) {
      if (ch == '+') ch = '-';
      if (ch == '/') ch = '_';
    }
    DetailView(ComputeHeaders,
               {{"Password", password}, {"Key", Long(init.Password->EncryptionKey)}});
  }
  return {};
}

// The text form of one instance, used after get, create and update. Rows are collected in order in
// one vector, since the blocks for profile, CPU, GPU, further interfaces and volumes depend on
// what the instance contains.
void Instances::print(const models::Instance& instance) {
  std::vector<DetailRow> rows = {{"ID", instance.ID}, {"Name", instance.Name}};
  if (instance.Profile) rows.push_back({"Profile", instance.Profile->Name});
  if (const auto& cpu = instance.CPU) {
    rows.insert(rows.end(), {{"CPU Arch", cpu->Architecture},
                             {"CPU Cores", Number(cpu->Cores)},
                             {"CPU Frequency", Number(cpu->Frequency)}});
  }
  // The whole GPU block is left out for an instance without one. Within it, an empty manufacturer
  // or model is shown as "-".
  if (const auto& gpu = instance.Gpu) {
    rows.insert(rows.end(),
                {{"GPU Cores", Number(gpu->Cores)},
                 {"GPU Count", Number(gpu->Count)},
                 {"GPU Manufacturer", gpu->Manufacturer.empty() ? "-" : gpu->Manufacturer},
                 {"GPU Model", gpu->Model.empty() ? "-" : gpu->Model},
                 {"CPU Memory", Number(gpu->Memory)}});
  }
  rows.push_back({"Memory", Number(instance.Memory)});

  // Kept as a reference to the optional, because its absence matters three times: for the two rows
  // below and for the comparison in the loop.
  const auto& primary = instance.PrimaryNetworkInterface;
  rows.push_back({"Primary Intf", Long(primary)});
  rows.push_back({"Primary Address", primary ? primary->PrimaryIPV4Address : "-"});
  // Without a primary interface every interface counts as additional.
  if (const auto& interfaces = instance.NetworkInterfaces; interfaces && interfaces->size() > 1) {
    for (const auto& entry : *interfaces) {
      // The primary interface is recognised by its name. With "primary" as primary and a list of
      // "primary" and "eth1", just "eth1" gets the two additional rows. Testing primary before the
      // arrow keeps the comparison from reading an absent object.
      if (!entry || (primary && entry->Name == primary->Name)) continue;
      rows.push_back({"Additional Intf", Long(entry)});
      rows.push_back({"Address", entry->PrimaryIPV4Address});
    }
  }

  rows.push_back({"Image", Long(instance.Image)});
  if (const auto& boot = instance.BootVolumeAttachment) {
    // While the instance is pending, the word "pending" takes the place of the boot volume, and no
    // row says which volume provides it.
    if (instance.Status == "pending") {
      rows.push_back({"Boot Volume", "pending"});
    } else {
      rows.push_back({"Boot Volume", Long(boot)});
      rows.push_back({"Provided By", Long(boot->Volume)});
    }
    // This sits inside the boot block because the loop needs the boot attachment's name to leave
    // it out; without a boot attachment no additional volumes are listed. A list with a single
    // entry adds nothing either.
    if (const auto& volumes = instance.VolumeAttachments; volumes && volumes->size() > 1) {
      for (const auto& entry : *volumes) {
        // With attachments "boot" and "data", where "boot" is the boot attachment, one pair of
        // rows is added, for "data".
        if (!entry || entry->Name == boot->Name) continue;
        rows.push_back({"Additional Volume", Long(entry)});
        rows.push_back({"Provided By", Long(entry->Volume)});
      }
    }
  }

  rows.insert(rows.end(), {{"Status", instance.Status},
                           {"Created", Time(instance.CreatedAt)},
                           {"VPC", Long(instance.Vpc)},
                           {"Zone", instance.Zone ? instance.Zone->Name : "-"},
                           {"Bandwidth", Number(instance.Bandwidth)},
                           {"Resource Group", Long(instance.ResourceGroup)}});
  DetailView(ComputeHeaders, rows);
}

}  // namespace vt::plugin::commands::kx::compute
