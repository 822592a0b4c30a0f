#include "plugin/commands/kx/compute/images.h"

#include "plugin/commands/kx/compute/service_client.h"
#include "plugin/commands/kx/compute/strings.h"

namespace vt::plugin::commands::kx::compute {

namespace cc = client::compute;

Images::Images(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context,
               std::unique_ptr<cc::ComputeClient> client)
    : Frame(ui, context), Client(std::move(client)) {}

Images NewImages(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context) {
  return Images(ui, context, NewComputeClient(context));
}

Result Images::List(const cli::Context& c) {
  Progress(c, "Listing images under account {{.AccountName}} as user {{.Username}}...");
  auto json = PagedJSONFor(c);
  auto images = CollectPages<models::Image>(
      [&](const std::string& token) -> PageResult<models::Image> {
        cc::GetImagesParams params;
        if (!token.empty()) params.Start = token;
        auto ok = Client->GetImages(params);
        if (!ok) return std::unexpected(ok.error().Text());
        return Page<models::Image>{ItemsOf(Payload(*ok).Images), utils::GetNext(Payload(*ok).Next)};
      },
      json ? &*json : nullptr);
  if (!images) return ServiceFailure("Failed to list images.", images.error());
  if (JSONWanted(c)) {
    JSON(*json);
    return {};
  }
  std::vector<std::vector<std::string>> rows;
  for (const auto& image : *images) {
    if (!image) continue;
    const auto& os = image->OperatingSystem;
    rows.push_back({image->ID, image->Name, image->Format.empty() ? "-" : image->Format,
                    os ? os->Name + " (" + os->Version + ")" : "-", image->Architecture,
                    Time(image->CreatedAt), image->Status, image->Visibility});
  }
  ListTable(ComputeHeaders,
            {"ID", "Name", "Format", "OS", "Arch", "Created", "Status", "Visibility"}, rows);
  return {};
}

Result Images::Get(const cli::Context& c) {
  if (!HasArgs(c, 1)) return UsageFailureT("image id is required");
  const std::string& id = c.Args()[0];
  Progress(c,
           "Getting image {{.ImageName}} under account {{.AccountName}} as user {{.Username}}...",
           {{"ImageName", Entity(id)}});
  cc::GetImagesIDParams params;
  params.ID = id;
  auto ok = Client->GetImagesID(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  return Show(c, Payload(*ok), &Images::print);
}

void Images::print(const models::Image& image) {
  const auto& os = image.OperatingSystem;
  const auto& file = image.File;
  std::vector<DetailRow> rows = {{"ID", image.ID}, {"Name", image.Name}};
  if (!image.Format.empty()) rows.push_back({"Format", image.Format});
  rows.insert(rows.end(), {{"Arch", image.Architecture},
                           {"OS", os ? os->Name : "-"},
                           {"OS Vendor", os ? os->Vendor : "-"},
                           {"OS Version", os ? os->Version : "-"},
                           {"Created", Time(image.CreatedAt)},
                           {"Status", image.Status},
                           {"Visibility", image.Visibility},
                           {"File", file ? file->Href : "-"},
                           {"File Checksum", file ? file->Checksum : "-"}});
  DetailView(ComputeHeaders, rows);
}

}  // namespace vt::plugin::commands::kx::compute
