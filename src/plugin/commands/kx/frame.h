#pragma once
// The steps every resource command shares. A handler (Images, Instances,
// Keys, ...) derives from Frame, which holds the run's terminal UI and
// plug-in context; each command method is then a short sequence of these
// steps in a fixed order: argument check, the command's own checks of flags
// and files, the resource-group choice or the delete confirmation, the
// progress line, the request or the paging loop, and the output.
//
// Every failing step prints its own failure and hands back the exit error
// that the method returns unchanged.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/app.h"
#include "models/date_time.h"
#include "models/record.h"
#include "platform/file.h"
#include "platform/http/prefetch.h"
#include "platform/http/transport.h"
#include "plugin/i18n/i18n.h"
#include "plugin/utils/utils.h"
#include "plugin/utils/vpc.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/stratova/terminal/ui.h"

namespace vt::plugin::commands::kx {

using Result = cli::ActionResult;
using i18n::Values;

// Translated column headers and row labels of one handler component. Filled
// at its first look-up, which comes after the plug-in's translation is
// chosen, so that a command translates only its own component's labels and
// the metadata answer none; only read afterwards.
class HeaderTable {
 public:
  HeaderTable() = default;
  explicit HeaderTable(std::span<const std::string_view> labels) : labels_to_fill_(labels) {}

  // Stores T of every label now; a second call replaces the table.
  void Fill(std::span<const std::string_view> labels);
  // The translated label; a label that is not in the table is a programming
  // fault and shows as the English text.
  std::string operator[](std::string_view english) const;
  bool Contains(std::string_view english) const { return Labels().contains(english); }
  size_t size() const { return Labels().size(); }

 private:
  using Map = std::map<std::string, std::string, std::less<>>;
  const Map& Labels() const;
  void Translate(std::span<const std::string_view> labels) const;

  std::span<const std::string_view> labels_to_fill_;
  mutable Map labels_;
  mutable bool filled_ = false;
};

// One row of a detail view: the English label (empty for a continuation
// row) and the value text.
struct DetailRow {
  std::string_view label;
  std::string value;
};

// One page of a paged list: its items and the start token of the next page
// (empty on the last page).
template <class Item>
struct Page {
  std::vector<std::optional<Item>> items;
  std::string next;
};

template <class Item>
using PageResult = std::expected<Page<Item>, std::string>;

// The items of a paged list in the order received, or the text of the error
// that ended the loop.
template <class Item>
using Collected = std::expected<std::vector<std::optional<Item>>, std::string>;

// The text of the error that ends a paging loop whose server sends a start
// token again that it has already sent: following it would never end.
std::string RepeatedPageTokenError(std::string_view token);

// The base URL of every service client of the handlers: the VPC API host
// of the context (the endpoint setting, else the targeted region) followed
// by "/v1".
std::string ServiceBaseURL(sdk::plugin::PluginContext& context);

// The request of the page after the answer `got` to the list request
// `sent`: `sent` with its query value "start" set to the start token of the
// answer's top-level next link, as the paging loop asks for it; nullopt
// when the answer is no 200 to a GET or names no next page. Only a guess:
// the transport hands its answer over to an identical request alone.
std::optional<platform::http::Request> NextPageRequest(const platform::http::Request& sent,
                                                       const platform::http::Response& got);

// The paging loop: calls `fetch` with the start token ("" first), hands
// each item of each page to `take` as the page arrives and follows the
// page's next token until a page has none. Stops with the error text at the
// first failing page, or when a page's next token is one the loop has
// already used. `fetch(token)` gives std::expected<Page<Item>, std::string>;
// `take(std::optional<Item>&)` may take the item over. While a page is
// decoded and taken, the next one is already on its way (NextPageRequest).
template <class Item, class Fetch, class Take>
std::expected<void, std::string> EachPagedItem(Fetch&& fetch, Take&& take) {
  const platform::http::FollowUpScope prefetch(&NextPageRequest);
  std::set<std::string, std::less<>> used;
  std::string token;
  while (true) {
    used.insert(token);
    PageResult<Item> page = fetch(std::as_const(token));
    if (!page) return std::unexpected(std::move(page.error()));
    for (auto& item : page->items) take(item);
    if (page->next.empty()) return {};
    if (used.contains(page->next)) return std::unexpected(RepeatedPageTokenError(page->next));
    token = std::move(page->next);
  }
}

// The items of every page in the order received (see EachPagedItem);
// nothing is kept of earlier pages on error. With `json`, each page's items
// are written into it instead, and the list answered stays empty.
template <class Item, class Fetch>
Collected<Item> CollectPages(Fetch&& fetch, utils::PagedJSON* json = nullptr) {
  std::vector<std::optional<Item>> collected;
  auto done = EachPagedItem<Item>(fetch, [&](std::optional<Item>& item) {
    if (json != nullptr) {
      json->Add([&](vt::json::Writer& w) { return models::Write(w, item); });
    } else {
      collected.push_back(std::move(item));
    }
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return collected;
}

// The decoded answer of a success record. The client always fills it;
// should it not, the answer reads as an empty record rather than none.
template <class Response>
auto& Payload(Response& response) {
  if (!response.Payload) response.Payload.emplace();
  return *response.Payload;
}

// The list of an answer as a page: no list gives no items.
template <class Item>
std::vector<std::optional<Item>> ItemsOf(std::optional<std::vector<std::optional<Item>>>& list) {
  if (!list) return {};
  return std::move(*list);
}

using utils::ResourceGroupChoice;

// The outcome of a delete confirmation that did not fail.
enum class Confirmation { kGoOn, kAborted };

// The lookup of a resource group by name that the resource-group choice
// uses: the plug-in's own, through the resource manager, its token renewed
// through `context`.
utils::ResourceGroupLookup DefaultResourceGroupLookup(sdk::plugin::PluginContext& context);

class Frame {
 public:
  Frame(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context,
        platform::FileSystem& files = platform::DiskFileSystem());

  // The run's terminal UI and plug-in context; shared with the action.
  sdk::stratova::terminal::UI& UI;
  sdk::plugin::PluginContext& Context;

  // Replaces the lookup of resource groups by name (tests).
  void SetResourceGroupLookup(utils::ResourceGroupLookup lookup) { lookup_ = std::move(lookup); }

 protected:
  // The argument check: whether the command line holds exactly `count`
  // positional arguments, each of them usable (see UsableArgs).
  static bool HasArgs(const cli::Context& c, size_t count) {
    return c.NArg() == count && UsableArgs(c);
  }
  // Whether no positional argument is empty, "." or "..": each one names a
  // resource or fills a path segment or a body member, and such a value
  // would address the collection, or another resource through a proxy that
  // resolves dot segments (an unset variable in a script gives "").
  static bool UsableArgs(const cli::Context& c);

  // The usage failure of an already translated message: FAILED, the
  // message and an empty line on standard output, exit code 1.
  std::unexpected<cli::ExitError> UsageFailure(std::string_view message);
  // The usage failure of the translation of `id`.
  std::unexpected<cli::ExitError> UsageFailureT(std::string_view id, const Values& values = {});
  // The service failure of an operation's error text.
  std::unexpected<cli::ExitError> ServiceFailure(std::string_view error_text);
  // The same after the UI's own failure line with the translation of
  // `failed_id` on standard error.
  std::unexpected<cli::ExitError> ServiceFailure(std::string_view failed_id,
                                                 std::string_view error_text);

  // The progress line of `id` unless --json is set: the account's name and
  // the user's e-mail in the entity colour as AccountName and Username,
  // `own` inserted as given (callers colour them with Entity).
  void Progress(const cli::Context& c, std::string_view id, Values own = {});
  // The same whatever --json says (deleting commands have no --json).
  void ProgressAlways(std::string_view id, Values own = {});
  // `text` from outside made plain (see terminal::PlainText), then in the
  // entity colour.
  static std::string Entity(std::string_view text);
  // Table cells from outside made plain; the table adds its own colour.
  static std::vector<std::string> PlainCells(std::vector<std::string> cells);

  // Whether the output is JSON.
  static bool JSONWanted(const cli::Context& c) { return c.Bool("json"); }
  // The JSON output of `value`: four blanks per level, no line break after.
  template <class T>
  void JSON(const T& value) {
    utils::WriteJSON(models::Encode(value, utils::kJSONIndent), UI);
  }
  void JSON(utils::PagedJSON& paged) { paged.Write(UI); }
  // The output of one record: its JSON, or else the handler's own view of
  // it through `print`.
  template <class Self, class Record>
  Result Show(const cli::Context& c, const Record& record, void (Self::*print)(const Record&)) {
    if (JSONWanted(c)) {
      JSON(record);
    } else {
      (static_cast<Self*>(this)->*print)(record);
    }
    return {};
  }

  // The translated labels of `columns`.
  static std::vector<std::string> Labels(const HeaderTable& headers,
                                         std::initializer_list<std::string_view> columns);
  // A list table with the columns' labels from `headers`; every row has
  // one cell per column. Callers leave out the entries an answer holds as
  // null: they name no resource (the JSON output keeps them).
  void ListTable(const HeaderTable& headers, std::initializer_list<std::string_view> columns,
                 const std::vector<std::vector<std::string>>& rows);
  // The same for a paged list: the pages are fetched as EachPagedItem
  // does, and each item that is not null becomes its row `cells(item)` as
  // its page arrives; the records are not kept. The table is printed once
  // the last page has arrived; after a failing page nothing is, and the
  // error text is answered.
  template <class Item, class Fetch, class Cells>
  std::expected<void, std::string> PagedTable(std::vector<std::string> labels, Fetch&& fetch,
                                              Cells&& cells) {
    auto table = UI.Table(labels);
    auto done = EachPagedItem<Item>(fetch, [&](const std::optional<Item>& item) {
      if (item) table->Add(PlainCells(cells(*item)));
    });
    if (!done) return done;
    table->Print();
    return {};
  }
  // A paged list's output: its JSON under --json, else PagedTable.
  template <class Item, class Fetch, class Cells>
  std::expected<void, std::string> PagedList(const cli::Context& c, std::vector<std::string> labels,
                                             Fetch&& fetch, Cells&& cells) {
    if (!JSONWanted(c)) {
      return PagedTable<Item>(std::move(labels), std::forward<Fetch>(fetch),
                              std::forward<Cells>(cells));
    }
    utils::PagedJSON json;
    auto done = CollectPages<Item>(std::forward<Fetch>(fetch), &json);
    if (!done) return std::unexpected(std::move(done.error()));
    JSON(json);
    return {};
  }
  // A detail view: two empty headers and one row per entry.
  void DetailView(const HeaderTable& headers, const std::vector<DetailRow>& rows);

  // The delete confirmation with the translation of `question_id` unless
  // -f is given. kAborted after printing "Aborted." (the method then ends
  // with success); an answer that cannot be taken gives the exit error of
  // code 1 with the prompt's text.
  std::expected<Confirmation, cli::ExitError> ConfirmDelete(const cli::Context& c,
                                                            std::string_view question_id,
                                                            const Values& values);
  // "OK" and the translated deletion message.
  void Deleted(std::string_view message_id, const Values& values);

  // The resource-group choice from --resource-group-id and
  // --resource-group-name; its failure is printed as a usage failure.
  std::expected<ResourceGroupChoice, cli::ExitError> ChooseResourceGroup(const cli::Context& c);

  // The text of a file argument: a value that begins with "@" names a file
  // whose whole content is the text; any other value is the text itself. A
  // file that cannot be read is a usage failure naming the value as typed.
  std::expected<std::string, cli::ExitError> FileArgument(std::string_view value);

  platform::FileSystem& Files() { return *files_; }

 private:
  platform::FileSystem* files_;
  utils::ResourceGroupLookup lookup_;
};

// Reference display: "-" for an absent reference, else the long
// "name(id)" or the short "name(first eight of id-.)".
template <class Ref>
std::string Long(const std::optional<Ref>& reference) {
  return utils::HumanizeQuorlID(reference, false);
}
template <class Ref>
std::string Short(const std::optional<Ref>& reference) {
  return utils::HumanizeQuorlID(reference, true);
}

// Time display: the relative wording of a date-time as the API writes it;
// a date-time with a zone offset shows as written.
std::string Time(const models::DateTime& t);

// Number display.
inline std::string Number(int64_t v) { return utils::Itoa(v); }
inline std::string Number32(int32_t v) { return utils::I32toa(v); }

// A 64-bit integer written in decimal with an optional sign and nothing
// else; nullopt for any other text or one out of range.
std::optional<int64_t> ParseDecimal(std::string_view text);

}  // namespace vt::plugin::commands::kx
