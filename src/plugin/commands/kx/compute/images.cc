/*
 * Fetches compute images through the client the object owns and prints them as a table, a JSON
 * array or a view of one record. The list hands two callbacks to PagedList, one that fetches a
 * page for a token and one that turns an image into table cells. The single lookup passes its
 * payload to Show together with print, which lays the record out as label and value rows. A client
 * error becomes a failure Result in both, after the progress line.
 */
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
  auto listed = PagedList<models::Image>(
      c,
      Labels(ComputeHeaders,
             {"ID", "Name", "Format", "OS", "Arch", "Created", "Status", "Visibility"}),
      [&](const std::string& token) -> PageResult<models::Image> {
        cc::GetImagesParams params;
        // The first call comes with an empty token, and Start then stays unset so that the request
        // asks for the first page.
        if (!token.empty()) params.Start = token;
        auto ok = Client->GetImages(params);
        if (!ok) return std::unexpected(ok.error().Text());
        // GetNext reduces the next link to its start value, decoded: start=p%2F2 gives p/2 for the
        // following call, and a link without start ends the paging.
        return Page<models::Image>{ItemsOf(Payload(*ok).Images), utils::GetNext(Payload(*ok).Next)};
      },
      [](const models::Image& image) -> std::vector<std::string> {
        const auto& os = image.OperatingSystem;
        // Cells must keep the order of the labels above. An OS without a version still gets its
        // parentheses, as in "centos ()".
        return {image.ID,
                image.Name,
                image.Format.empty() ? "-" : image.Format,
                os ? os->Name + " (" + os->Version + ")" : "-",
                image.Architecture,
                Time(image.CreatedAt),
                image.Status,
                image.Visibility};
      });
  if (!listed) return ServiceFailure("Failed to list images.", listed.error());
  return {};
}

Result Images::Get(const cli::Context& c) {
  // Two arguments fail just as none does, and the check must precede the read of Args()[0].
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
  // An empty format drops its row, while a missing OS or file keeps its rows with a dash.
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
