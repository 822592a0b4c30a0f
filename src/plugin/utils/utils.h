#pragma once
// The output functions every command shares: the failure path with its exit
// code, the delete confirmation, JSON output, and the short forms in which
// tables and detail views show references, identifiers and times.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "cli/app.h"
#include "json/writer.h"
#include "platform/error.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/stratova/terminal/format.h"
#include "sdk/stratova/terminal/ui.h"

namespace vt::plugin::utils {

using sdk::stratova::terminal::UI;

// Indentation of the --json output.
inline constexpr int kJSONIndent = 4;

// Traces "Failing with error: " and the message, writes the translated
// FAILED in the failure colour, the message and an empty line to standard
// output, and answers the exit error of code 1 (with no message, since all
// is printed).
cli::ExitError FailWithError(std::string_view message, UI& ui);
// The end of a run whose host configuration failed (see
// PluginContext::ConfigurationFault): "configuration error: " and the cause
// for the error stream, exit code 2, printed before anything else; nullopt
// while the configuration has not failed.
std::optional<cli::ExitError> ConfigurationFailure(sdk::plugin::PluginContext& context);
// FailWithError of the error's text; the whole text "context deadline
// exceeded" becomes the translated time-out message.
cli::ExitError FailGotError(std::string_view error_text, UI& ui);

// Asks `question` unless the force flag "f" is set. A yes goes on; a no or
// an empty answer prints the translated "Aborted." in the failure colour and
// ends with exit code 2; an unreadable answer or one other than y, yes, n
// and no fails through FailGotError (exit code 1).
cli::ActionResult PromptDelete(const cli::Context& context, std::string_view question, UI& ui);
cli::ActionResult PromptDelete(bool force, std::string_view question, UI& ui);

// Writes encoded JSON (such as models::Encode(value, kJSONIndent)) through
// the UI's writer with no line break after it. An encoding error writes
// nothing there and goes to the trace log.
void WriteJSON(const platform::Result<std::string>& encoded, UI& ui);

// The --json text of a list whose items arrive page by page, kept as text
// rather than as records, so that a long listing needs little more memory
// than its output. Write gives what WriteJSON of the whole list's
// models::Encode(list, kJSONIndent) gives.
class PagedJSON {
 public:
  PagedJSON();

  // The next item: `write(writer)` writes it as one value (as models::Write
  // does) and answers false for a value JSON cannot hold. After such an
  // item the rest is ignored and Write reports the encoding error.
  template <class WriteItem>
  void Add(WriteItem&& write) {
    if (failed_) return;
    if (!write(writer_)) {
      failed_ = true;
      chunks_.clear();
      writer_ = json::Writer(kJSONIndent);
      return;
    }
    if (writer_.str().size() >= kChunk) {
      chunks_.push_back(writer_.Take());
      writer_.Reserve(kChunk + kChunk / 8);
    }
  }
  // Ends the list and writes it; only once.
  void Write(UI& ui);

 private:
  // Texts of about kChunk bytes each: one growing text would briefly need
  // twice its size whenever it moves to a larger buffer.
  static constexpr std::size_t kChunk = std::size_t{1} << 20;
  json::Writer writer_{kJSONIndent};
  std::vector<std::string> chunks_;
  bool failed_ = false;
};

// A UTC time written YYYY-MM-DDTHH:MM:SS[.fraction]Z as the distance to
// `now` in words ("3 hours ago", "2 days from now"); any other text comes
// back unchanged, with a trace line.
std::string HumanizeDate(std::string_view timestamp);
std::string HumanizeDate(std::string_view timestamp, std::chrono::system_clock::time_point now);

// The wording of a distance in time, fixed English: "now", "1 second ago",
// "%d minutes from now", ..., "a long while ago". Months count 30 days and
// years 360.
std::string RelativeTime(std::chrono::microseconds distance, bool future);

// "name(id)" in the long form, "name(first eight characters of id-.)" in the
// short form used in lists.
std::string HumanizeIDHelper(std::string_view id, std::string_view name, bool short_form);

// What HumanizeQuorlID reads of a reference record.
struct ReferenceView {
  std::string_view id;
  std::string_view name;
};
// "-" for an absent reference, else HumanizeIDHelper of its id and name.
std::string HumanizeQuorlID(const ReferenceView* reference, bool short_form);

namespace detail {
inline std::string_view TextOf(const std::string& s) { return s; }
inline std::string_view TextOf(const std::optional<std::string>& s) {
  return s ? std::string_view(*s) : std::string_view();
}
}  // namespace detail

// The same for any record with the fields ID and Name (texts, or texts that
// may be absent), given by pointer or as an optional.
template <class Ref>
requires requires(const Ref& r) {
  detail::TextOf(r.ID);
  detail::TextOf(r.Name);
}
std::string HumanizeQuorlID(const Ref* reference, bool short_form) {
  if (reference == nullptr) return "-";
  const ReferenceView view{detail::TextOf(reference->ID), detail::TextOf(reference->Name)};
  return HumanizeQuorlID(&view, short_form);
}
template <class Ref>
std::string HumanizeQuorlID(const std::optional<Ref>& reference, bool short_form) {
  return HumanizeQuorlID(reference ? &*reference : static_cast<const Ref*>(nullptr), short_form);
}

// The pieces between commas, unchanged; an empty text gives no pieces.
std::vector<std::string> CommaSeparated(std::string_view text);

std::string Itoa(int64_t v);
std::string I32toa(int32_t v);

// The format, filled, as one trace entry.
void Logf(std::string_view format, const sdk::stratova::terminal::FormatArgs& args = {});

}  // namespace vt::plugin::utils
