/*
 * Carries out the steps the commands share: progress lines, tables, confirmation, file arguments
 * and failures. Table cells and entity names pass through PlainText before they are printed, and
 * column labels come from a HeaderTable. The failure helpers look for a configuration fault first
 * and return it in place of their own message. NextPageRequest serves the paging loop in the
 * header by reading the next link from a raw answer and building the request the loop is expected
 * to send.
 */
#include "plugin/commands/kx/frame.h"

#include "models/json_scan.h"
#include "platform/text.h"
#include "plugin/api/lookup.h"
#include "sdk/common/rest/request.h"
#include "sdk/stratova/terminal/color.h"
#include "sdk/stratova/terminal/text.h"

namespace vt::plugin::commands::kx {

using i18n::T;
using sdk::stratova::terminal::PlainText;

namespace {

// Values from outside made plain before a translation places them.
Values PlainValues(Values values) {
  for (auto& [name, value] : values) value = PlainText(value);
  return values;
}

// Finds the text of the top-level member next.href of a list answer; stops
// there.
class NextHrefFinder {
 public:
  std::optional<std::string> href;

  bool start_object(std::size_t) { return Open(); }
  bool start_array(std::size_t) { return Open(); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  // Depth counts the open containers, so keys of the top-level object are seen at depth 1 and
  // those of its members at depth 2. In {"next":{"href":"x"}} "next" matches at 1 and "href" at 2;
  // an "href" inside any other member, or nested deeper, is ignored.
  bool key_text(std::string_view key) {
    key_of_ = key == "next" && depth_ == 1               ? Key::kNext
              : key == "href" && depth_ == 2 && in_next_ ? Key::kHref
                                                         : Key::kOther;
    return true;
  }
  bool string_text(std::string_view text) {
    if (key_of_ == Key::kHref) {
      href = std::string(text);
      return false;
    }
    return Value();
  }
  bool null() { return Value(); }
  bool boolean(bool) { return Value(); }
  bool number_integer(std::int64_t) { return Value(); }
  bool number_unsigned(std::uint64_t) { return Value(); }

 private:
  enum class Key { kOther, kNext, kHref };
  bool Open() {
    // Only a container opened directly under the top level can enter or leave "next"; deeper ones
    // keep the flag. This must run before key_of_ is reset, because it reads the key that
    // introduced the container.
    if (depth_ == 1) in_next_ = key_of_ == Key::kNext;
    ++depth_;
    key_of_ = Key::kOther;
    return true;
  }
  bool Close() {
    --depth_;
    // Back at depth 1 the "next" member has ended, so a later member's "href" does not count.
    if (depth_ <= 1) in_next_ = false;
    key_of_ = Key::kOther;
    return true;
  }
  bool Value() {
    key_of_ = Key::kOther;
    return true;
  }

  int depth_ = 0;
  bool in_next_ = false;
  Key key_of_ = Key::kOther;
};

}  // namespace

std::optional<platform::http::Request> NextPageRequest(const platform::http::Request& sent,
                                                       const platform::http::Response& got) {
  if (sent.method != "GET" || got.status != 200) return std::nullopt;
  NextHrefFinder finder;
  models::ScanJson(got.body, finder);
  if (!finder.href) return std::nullopt;
  const std::string token = utils::StartToken(*finder.href);
  // With a fragment in the URL, the text after "?" would not be the query alone, so no guess is
  // made.
  if (token.empty() || sent.url.find('#') != std::string::npos) return std::nullopt;
  const auto q = sent.url.find('?');
  auto query = sdk::common::rest::ParseQuery(
      q == std::string::npos ? std::string_view() : std::string_view(sent.url).substr(q + 1));
  // Replaces an earlier start value rather than adding a second: "?start=a" with the token "b"
  // becomes "?start=b". Without a query, q is npos and the substr below keeps the whole URL, so
  // "/images" becomes "/images?start=b".
  query["start"] = {token};
  platform::http::Request next = sent;
  next.url = sent.url.substr(0, q) + "?" + sdk::common::rest::EncodeValues(query);
  return next;
}

void HeaderTable::Fill(std::span<const std::string_view> labels) { Translate(labels); }

// Const so that a look-up can fill the table on demand; the members it changes are mutable.
// Setting filled_ also keeps a table filled through Fill from being replaced by the constructor's
// labels at the next look-up.
void HeaderTable::Translate(std::span<const std::string_view> labels) const {
  labels_.clear();
  for (std::string_view label : labels) labels_.emplace(std::string(label), T(label));
  filled_ = true;
}

const HeaderTable::Map& HeaderTable::Labels() const {
  if (!filled_) Translate(labels_to_fill_);
  return labels_;
}

std::string HeaderTable::operator[](std::string_view english) const {
  const Map& labels = Labels();
  auto it = labels.find(english);
  return it == labels.end() ? std::string(english) : it->second;
}

// The token is placed as received; ServiceFailure makes the whole text plain when a caller hands
// it there.
std::string RepeatedPageTokenError(std::string_view token) {
  return T(
      "The service sent the page start token '{{.Token}}' a second time; the list was not "
      "completed.",
      {{"Token", std::string(token)}});
}

std::string ServiceBaseURL(sdk::plugin::PluginContext& context) {
  return utils::GetKXEndpoint(context) + "/v1";
}

// The UI, the context and the file system are held by reference or pointer, and the default lookup
// refers to the context too, so all three must outlive the frame.
Frame::Frame(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context,
             platform::FileSystem& files)
    : UI(ui), Context(context), files_(&files), lookup_(DefaultResourceGroupLookup(context)) {}

// Compares whole arguments only: "..a" passes while ".." does not. An empty argument list passes
// as well, which is why HasArgs checks the count separately.
bool Frame::UsableArgs(const cli::Context& c) {
  for (const std::string& arg : c.Args()) {
    if (arg.empty() || arg == "." || arg == "..") return false;
  }
  return true;
}

// A configuration fault takes the place of the message, and nothing is printed here in that case.
std::unexpected<cli::ExitError> Frame::UsageFailure(std::string_view message) {
  if (auto fault = utils::ConfigurationFailure(Context)) return std::unexpected(std::move(*fault));
  return std::unexpected(utils::FailWithError(message, UI));
}

std::unexpected<cli::ExitError> Frame::UsageFailureT(std::string_view id, const Values& values) {
  return UsageFailure(T(id, values));
}

std::unexpected<cli::ExitError> Frame::ServiceFailure(std::string_view error_text) {
  if (auto fault = utils::ConfigurationFailure(Context)) return std::unexpected(std::move(*fault));
  return std::unexpected(utils::FailGotError(PlainText(error_text), UI));
}

std::unexpected<cli::ExitError> Frame::ServiceFailure(std::string_view failed_id,
                                                      std::string_view error_text) {
  // Checked here as well as in the call below, since otherwise the UI's failure line would already
  // be out before the fault is returned.
  if (auto fault = utils::ConfigurationFailure(Context)) return std::unexpected(std::move(*fault));
  UI.Failed(T(failed_id));
  return ServiceFailure(error_text);
}

std::string Frame::Entity(std::string_view text) {
  return sdk::stratova::terminal::EntityNameColor(PlainText(text));
}

std::vector<std::string> Frame::PlainCells(std::vector<std::string> cells) {
  for (auto& cell : cells) cell = PlainText(cell);
  return cells;
}

void Frame::Progress(const cli::Context& c, std::string_view id, Values own) {
  if (JSONWanted(c)) return;
  ProgressAlways(id, std::move(own));
}

void Frame::ProgressAlways(std::string_view id, Values own) {
  // Both entries overwrite values of the same name in `own`. They are read before the fault check
  // below, because reading the e-mail can be what brings the fault to light.
  own["AccountName"] = Entity(Context.CurrentAccount().Name);
  own["Username"] = Entity(Context.UserEmail());
  // The e-mail may have come from a Cloud Foundry file that did not load:
  // the run ends with that at its next failure, and says nothing more.
  if (Context.ConfigurationFault()) return;
  UI.Say(T(id, own));
}

std::vector<std::string> Frame::Labels(const HeaderTable& headers,
                                       std::initializer_list<std::string_view> columns) {
  std::vector<std::string> labels;
  labels.reserve(columns.size());
  for (std::string_view column : columns) labels.push_back(headers[column]);
  return labels;
}

void Frame::ListTable(const HeaderTable& headers, std::initializer_list<std::string_view> columns,
                      const std::vector<std::vector<std::string>>& rows) {
  auto table = UI.Table(Labels(headers, columns));
  for (const auto& row : rows) table->Add(PlainCells(row));
  table->Print();
}

void Frame::DetailView(const HeaderTable& headers, const std::vector<DetailRow>& rows) {
  auto table = UI.Table({"", ""});
  for (const auto& row : rows) {
    // Values are made plain here, so callers need not do it; labels come from the table and stay
    // as translated.
    table->Add({row.label.empty() ? std::string() : headers[row.label], PlainText(row.value)});
  }
  table->Print();
}

// With -f no question is asked at all. Otherwise there are three outcomes to tell apart: an error,
// a refusal and a consent; a refusal is a value, not an error.
std::expected<Confirmation, cli::ExitError> Frame::ConfirmDelete(const cli::Context& c,
                                                                 std::string_view question_id,
                                                                 const Values& values) {
  if (c.Bool("f")) return Confirmation::kGoOn;
  auto answer = UI.Confirm(T(question_id, PlainValues(values)));
  // The prompt's message travels in the exit error and is not printed here.
  if (!answer) return std::unexpected(cli::ExitError{1, answer.error().message});
  if (!*answer) {
    UI.Say(T("Aborted."));
    return Confirmation::kAborted;
  }
  return Confirmation::kGoOn;
}

void Frame::Deleted(std::string_view message_id, const Values& values) {
  UI.Ok();
  UI.Say(T(message_id, PlainValues(values)));
}

std::expected<ResourceGroupChoice, cli::ExitError> Frame::ChooseResourceGroup(
    const cli::Context& c) {
  auto choice = utils::GetResourceGroupID(c, UI, Context, lookup_);
  // The choice's error is passed on as finished text, without another translation.
  if (!choice) return UsageFailure(choice.error());
  return std::move(*choice);
}

std::expected<std::string, cli::ExitError> Frame::FileArgument(std::string_view value) {
  if (!value.starts_with('@')) return std::string(value);
  // Only the first "@" is dropped: "@key.pub" reads "key.pub", and "@@a" reads "@a".
  auto content = files_->ReadFile(std::string(value.substr(1)));
  if (!content) {
    return UsageFailure(T("failed reading file") + " " + PlainText(value) + ": " +
                        PlainText(content.error().message));
  }
  return std::move(*content);
}

// The returned function keeps a reference to the context and must not be used after it is gone.
// Each call builds its own lookup environment, and a failure is reduced to its text, which
// ChooseResourceGroup can then report.
utils::ResourceGroupLookup DefaultResourceGroupLookup(sdk::plugin::PluginContext& context) {
  return [&context](const std::string& name,
                    const std::string& account_id) -> std::expected<std::string, std::string> {
    api::LookupEnvironment outside;
    outside.context = &context;
    auto group = api::GetSingleResourceGroupByName(name, account_id, outside);
    if (!group) return std::unexpected(group.error().Text());
    return group->ID;
  };
}

// Goes through the date-time's text form, which is what HumanizeDate takes.
std::string Time(const models::DateTime& t) { return utils::HumanizeDate(t.String()); }

std::optional<int64_t> ParseDecimal(std::string_view text) {
  return platform::ParseSignedDecimal(text);
}

}  // namespace vt::plugin::commands::kx
