// The power actions of an instance and its action records.

#include "plugin/commands/kx/compute/instances.h"
#include "plugin/commands/kx/compute/strings.h"

namespace vt::plugin::commands::kx::compute {

namespace cc = client::compute;
using i18n::T;

// Start runs without a question, while stop, reboot and reset ask first. The word given here
// serves three times: in the question, in the progress line and as the type sent to the service,
// so changing it changes the request.
Result Instances::Start(const cli::Context& c) { return instanceOperation("start", c, false); }
Result Instances::Stop(const cli::Context& c) { return instanceOperation("stop", c, true); }
Result Instances::Reboot(const cli::Context& c) { return instanceOperation("reboot", c, true); }
Result Instances::Reset(const cli::Context& c) { return instanceOperation("reset", c, true); }

// Checks the argument, asks if told to, posts the action and shows the record that the service
// returns for it.
Result Instances::instanceOperation(std::string_view action, const cli::Context& c, bool confirm) {
  if (!HasArgs(c, 1)) return UsageFailureT("instance id is required");
  const std::string& id = c.Args()[0];
  if (confirm) {
    // For stop and the id i-1 the untranslated question reads "stop server instance: i-1?". The
    // action word itself is not passed through T.
    const std::string question = std::string(action) + T(" server instance: ") + id + "?";
    // A result that tests false is handed back unchanged, before the progress line is written or a
    // request is made.
    if (auto go = utils::PromptDelete(c, question, UI); !go) return go;
  }
  Progress(c,
           "Creating action {{.ActionName}} for instance {{.InstanceID}} under account "
           "{{.AccountName}} as user "
           "{{.Username}}...",
           {{"ActionName", Entity(action)}, {"InstanceID", Entity(id)}});
  cc::PostInstancesInstanceIDActionsParams params;
  params.InstanceID = id;
  params.Body.Type = std::string(action);
  auto ok = Client->PostInstancesInstanceIDActions(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  return Show(c, Payload(*ok), &Instances::printAction);
}

Result Instances::ListActions(const cli::Context& c) {
  if (!HasArgs(c, 1)) return UsageFailureT("instance id is required");
  const std::string& id = c.Args()[0];
  Progress(c,
           "Listing actions of instance {{.InstanceID}} under account {{.AccountName}} as user "
           "{{.Username}}...",
           {{"InstanceID", Entity(id)}});
  // Shared by the JSON and the table branch below, so both page in the same way. It captures id by
  // reference, which holds because it is not used after this call returns.
  auto fetch = [&](const std::string& token) -> PageResult<models::InstanceAction> {
    cc::GetInstancesInstanceIDActionsParams params;
    params.InstanceID = id;
    // No token means the first page, so Start is left unset.
    if (!token.empty()) params.Start = token;
    auto ok = Client->GetInstancesInstanceIDActions(params);
    if (!ok) return std::unexpected(ok.error().Text());
    return Page<models::InstanceAction>{ItemsOf(Payload(*ok).Actions),
                                        utils::GetNext(Payload(*ok).Next)};
  };
  // JSON is handled apart from the table here, unlike the image list, where PagedList covers both
  // and an empty result prints [].
  if (JSONWanted(c)) {
    auto actions = CollectPages<models::InstanceAction>(fetch);
    // A failure on a later page discards the actions gathered from earlier ones; no partial list
    // is written.
    if (!actions) return ServiceFailure(actions.error());
    // The list of an instance without actions is no list at all.
    std::optional<std::vector<std::optional<models::InstanceAction>>> list;
    // With zero actions the optional stays empty and JSON receives no list; with one or more it
    // receives the array.
    if (!actions->empty()) list = std::move(*actions);
    JSON(list);
    return {};
  }
  // The six labels and the six cells of the row callback match by position, so a new column has to
  // be added to both.
  auto listed = PagedTable<models::InstanceAction>(
      Labels(ComputeHeaders, {"ID", "Type", "Status", "Created", "Started", "Completed"}), fetch,
      [](const models::InstanceAction& a) -> std::vector<std::string> {
        return {a.ID, a.Type, a.Status, Time(a.CreatedAt), Time(a.StartedAt), Time(a.CompletedAt)};
      });
  if (!listed) return ServiceFailure(listed.error());
  return {};
}

Result Instances::GetAction(const cli::Context& c) {
  // Both ids are required, and their order counts: the instance comes first, then the action.
  if (!HasArgs(c, 2)) return UsageFailureT("instance id and action id are required");
  const std::string& instance = c.Args()[0];
  const std::string& action = c.Args()[1];
  Progress(c,
           "Getting action {{.ActionID}} of instance {{.InstanceID}} under account "
           "{{.AccountName}} as user "
           "{{.Username}}...",
           {{"ActionID", Entity(action)}, {"InstanceID", Entity(instance)}});
  cc::GetInstancesInstanceIDActionsIDParams params;
  params.InstanceID = instance;
  params.ID = action;
  auto ok = Client->GetInstancesInstanceIDActionsID(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  return Show(c, Payload(*ok), &Instances::printAction);
}

Result Instances::DeleteAction(const cli::Context& c) {
  if (!HasArgs(c, 2)) return UsageFailureT("instance id and action id are required");
  const std::string& instance = c.Args()[0];
  const std::string& action = c.Args()[1];
  // There are three outcomes: an error is passed on, an abort returns success without a request,
  // and a confirmation goes on to the delete.
  auto confirmed =
      ConfirmDelete(c, "This will delete action id {{.ActionID}} and cannot be undone. Continue?",
                    {{"ActionID", action}});
  if (!confirmed) return std::unexpected(confirmed.error());
  if (*confirmed == Confirmation::kAborted) return {};
  ProgressAlways(
      "Deleting action {{.ActionID}} from instance {{.InstanceID}} under account {{.AccountName}} "
      "as user "
      "{{.Username}}...",
      {{"ActionID", Entity(action)}, {"InstanceID", Entity(instance)}});
  cc::DeleteInstancesInstanceIDActionsIDParams params;
  params.InstanceID = instance;
  params.ID = action;
  // The reply is checked for failure alone; success is reported by the message below, not by
  // showing a record.
  if (auto ok = Client->DeleteInstancesInstanceIDActionsID(params); !ok)
    return ServiceFailure(ok.error().Text());
  Deleted("Action {{.ActionID}} is deleted.", {{"ActionID", action}});
  return {};
}

// Renders the record for GetAction and for the four power actions, which pass it to Show as a
// member pointer. Status comes last here, whereas the table has it third.
void Instances::printAction(const models::InstanceAction& action) {
  DetailView(ComputeHeaders, {{"ID", action.ID},
                              {"Type", action.Type},
                              {"Created", Time(action.CreatedAt)},
                              {"Started", Time(action.StartedAt)},
                              {"Completed", Time(action.CompletedAt)},
                              {"Status", action.Status}});
}

}  // namespace vt::plugin::commands::kx::compute
