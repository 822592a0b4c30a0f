// The instance profiles of the targeted region.

#include "models/instance_profile.h"
#include "plugin/commands/kx/compute/instances.h"
#include "plugin/commands/kx/compute/strings.h"

namespace vt::plugin::commands::kx::compute {

namespace cc = client::compute;

// Hands PagedList three things: the column labels, a function that fetches one page, and a
// function that turns a profile into cells matching those labels.
Result Instances::ListProfiles(const cli::Context& c) {
  Progress(c, "Listing server profiles under account {{.AccountName}} as user {{.Username}}...");
  auto listed = PagedList<models::InstanceProfile>(
      c, Labels(ComputeHeaders, {"Name", "Family"}),
      [&](const std::string& token) -> PageResult<models::InstanceProfile> {
        cc::GetInstanceProfilesParams params;
        // An empty token means the first page, so Start is left unset; later calls pass the token
        // that utils::GetNext took from the previous answer.
        if (!token.empty()) params.Start = token;
        auto ok = Client->GetInstanceProfiles(params);
        // The page function reports a failure as plain text; it is turned into a ServiceFailure
        // once, after PagedList has returned.
        if (!ok) return std::unexpected(ok.error().Text());
        return Page<models::InstanceProfile>{ItemsOf(Payload(*ok).Profiles),
                                             utils::GetNext(Payload(*ok).Next)};
      },
      [](const models::InstanceProfile& p) -> std::vector<std::string> {
        return {p.Name, p.Family};
      });
  if (!listed) return ServiceFailure(listed.error());
  return {};
}

// Looks a profile up by name, not by an id. The two detail rows are built in place, so this method
// makes the choice between JSON and text itself.
Result Instances::GetProfile(const cli::Context& c) {
  if (!HasArgs(c, 1)) return UsageFailureT("profile name is required.");
  const std::string& name = c.Args()[0];
  Progress(c,
           "Getting server profile {{.ProfileName}} under account {{.AccountName}} as user "
           "{{.Username}}...",
           {{"ProfileName", Entity(name)}});
  cc::GetInstanceProfilesNameParams params;
  params.Name = name;
  auto ok = Client->GetInstanceProfilesName(params);
  if (!ok) return ServiceFailure(ok.error().Text());
  if (JSONWanted(c)) {
    JSON(Payload(*ok));
  } else {
    DetailView(ComputeHeaders, {{"Name", Payload(*ok).Name}, {"Family", Payload(*ok).Family}});
  }
  return {};
}

}  // namespace vt::plugin::commands::kx::compute
