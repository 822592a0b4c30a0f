// The volume attachments of an instance; the messages call one a "Vdisk".

#include "models/instance_volume_attachment.h"
#include "plugin/commands/kx/compute/instances.h"
#include "plugin/commands/kx/compute/strings.h"

namespace vt::plugin::commands::kx::compute {

namespace cc = client::compute;

// Fetches the attachments of one instance in a single request and prints them as JSON or as a
// table. Unlike the interface list, the rows are built here and not in a print method.
Result Instances::ListVolAttachments(const cli::Context& c) {
  if (!HasArgs(c, 1)) return UsageFailureT("instance id is required.");
  const std::string& instance = c.Args()[0];
  Progress(c,
           "Listing Vdisks of instance {{.InstanceID}} under account {{.AccountName}} as user "
           "{{.Username}}...",
           {{"InstanceID", Entity(instance)}});
  cc::GetInstancesInstanceIDVolumeAttachmentsParams params;
  params.InstanceID = instance;
  auto ok = Client->GetInstancesInstanceIDVolumeAttachments(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  // Stays a reference to the optional list in the answer, so that JSON can tell a missing list
  // from an empty one.
  const auto& attachments = Payload(*ok).VolumeAttachments;
  if (JSONWanted(c)) {
    // The list as the service sent it; an answer without one gives null.
    JSON(attachments);
    // Returns early, so the code below handles the table alone.
    return {};
  }
  std::vector<std::vector<std::string>> rows;
  // Without a list the loop is skipped and ListTable still runs, which gives a table with no rows
  // instead of an error.
  if (attachments) {
    for (const auto& a : *attachments) {
      // Empty entries get no row. The six cells follow the order of the column names given to
      // ListTable, so a new column has to be added in both places at the same position.
      if (a)
        rows.push_back({a->ID, a->Name, Short(a->Volume), Time(a->CreatedAt), a->Status, a->Type});
    }
  }
  ListTable(ComputeHeaders, {"ID", "Name", "Volume", "Created", "Status", "Type"}, rows);
  return {};
}

// Needs both ids, because an attachment is addressed through its instance. The second argument is
// the id of the attachment, not that of the volume behind it.
Result Instances::GetVolAttachment(const cli::Context& c) {
  if (!HasArgs(c, 2)) return UsageFailureT("instance id and attachment id are required.");
  const std::string& instance = c.Args()[0];
  const std::string& id = c.Args()[1];
  Progress(c,
           "Getting Vdisk {{.VdiskID}} of instance {{.InstanceID}} under account {{.AccountName}} "
           "as user "
           "{{.Username}}...",
           {{"VdiskID", Entity(id)}, {"InstanceID", Entity(instance)}});
  cc::GetInstancesInstanceIDVolumeAttachmentsIDParams params;
  params.InstanceID = instance;
  params.ID = id;
  auto ok = Client->GetInstancesInstanceIDVolumeAttachmentsID(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  return Show(c, Payload(*ok), &Instances::printVolAttachment);
}

// Changes the name of an attachment and prints the attachment from the answer. In contrast to
// InterfaceSet, a missing name is not refused here, and the request is sent all the same.
Result Instances::VolAttachmentSet(const cli::Context& c) {
  if (!HasArgs(c, 2)) return UsageFailureT("instance id and attachment id are required.");
  const std::string& instance = c.Args()[0];
  const std::string& id = c.Args()[1];
  Progress(c,
           "Updating attached volume {{.VdiskID}} of instance {{.InstanceID}} under account "
           "{{.AccountName}} as "
           "user {{.Username}}...",
           {{"VdiskID", Entity(id)}, {"InstanceID", Entity(instance)}});
  cc::PatchInstancesInstanceIDVolumeAttachmentsIDParams params;
  params.InstanceID = instance;
  params.ID = id;
  // Without a name the body is the empty object; the service answers it.
  params.Body.Name = c.String("name");
  auto ok = Client->PatchInstancesInstanceIDVolumeAttachmentsID(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  return Show(c, Payload(*ok), &Instances::printVolAttachment);
}

// Expects the attachment name, the instance id and the volume id, in this order. The name comes
// first and the instance second, which differs from the other attachment commands, where the
// instance id is the first argument.
Result Instances::CreateVolAttachment(const cli::Context& c) {
  if (!HasArgs(c, 3)) return UsageFailureT("Required parameters are missing, please see help.");
  const auto& args = c.Args();
  Progress(c,
           "Creating volume {{.Name}} for instance {{.InstanceID}} under account {{.AccountName}} "
           "as user "
           "{{.Username}}...",
           {{"Name", Entity(args[0])}, {"InstanceID", Entity(args[1])}});
  cc::PostInstancesInstanceIDVolumeAttachmentsParams params;
  params.InstanceID = args[1];
  params.Body.Name = args[0];
  // Volume is an optional object; emplace creates it and returns a reference, so the id can be set
  // in the same statement. The volume is referred to by id, which means that it has to exist
  // already.
  params.Body.Volume.emplace().ID = args[2];
  auto ok = Client->PostInstancesInstanceIDVolumeAttachments(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  return Show(c, Payload(*ok), &Instances::printVolAttachment);
}

// Works on the attachment id within the instance. The confirmation comes before the progress
// message and the request, so that a declined prompt leaves no trace of a deletion in the output.
Result Instances::DeleteVolAttachment(const cli::Context& c) {
  if (!HasArgs(c, 2)) return UsageFailureT("instance id and attachment id are required.");
  const std::string& instance = c.Args()[0];
  const std::string& id = c.Args()[1];
  auto confirmed = ConfirmDelete(
      c, "This will delete Vdisk {{.VdiskID}} and cannot be undone. Continue?", {{"VdiskID", id}});
  // The outer check has to come first: confirmed holds a decision only if the prompt itself
  // worked, and the next line dereferences it.
  if (!confirmed) return std::unexpected(confirmed.error());
  if (*confirmed == Confirmation::kAborted) return {};
  ProgressAlways(
      "Deleting Vdisk {{.VdiskID}} from instance {{.InstanceID}} under account {{.AccountName}} as "
      "user "
      "{{.Username}}...",
      {{"VdiskID", Entity(id)}, {"InstanceID", Entity(instance)}});
  cc::DeleteInstancesInstanceIDVolumeAttachmentsIDParams params;
  params.InstanceID = instance;
  params.ID = id;
  // A refused request returns here, so the message that the Vdisk is deleted cannot appear after a
  // failure.
  if (auto ok = Client->DeleteInstancesInstanceIDVolumeAttachmentsID(params); !ok) {
    return ServiceFailure(ok.error().Text());
  }
  Deleted("vdisk {{.VdiskID}} is deleted.", {{"VdiskID", id}});
  return {};
}

// The one printer for a single attachment, passed to Show by the get, set and create commands, so
// a change here shows up in all three. The volume appears in its Long form, while the list uses
// Short.
void Instances::printVolAttachment(const models::InstanceVolumeAttachment& attachment) {
  DetailView(ComputeHeaders, {{"ID", attachment.ID},
                              {"Name", attachment.Name},
                              {"Volume", Long(attachment.Volume)},
                              {"Status", attachment.Status},
                              {"Created", Time(attachment.CreatedAt)},
                              {"Type", attachment.Type}});
}

}  // namespace vt::plugin::commands::kx::compute
