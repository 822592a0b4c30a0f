/*
 * Holds the shared endings and text forms of commands. Failures run into FailWithError, which
 * traces and prints the message and returns an ExitError for the caller to pass on; FailGotError
 * and PromptDelete build on it, while ConfigurationFailure hands its text back unprinted.
 * PagedJSON gathers items in chunks and writes them at the end. HumanizeDate reads a time with
 * ParseUTC, takes its distance to now and lets RelativeTime pick the wording from a table.
 */
#include "plugin/utils/utils.h"

#include <algorithm>

#include "platform/text.h"
#include "plugin/i18n/i18n.h"
#include "sdk/stratova/terminal/color.h"
#include "sdk/stratova/trace/trace.h"

namespace vt::plugin::utils {
namespace {

using i18n::T;
using sdk::stratova::terminal::FailureColor;
using sdk::stratova::trace::TraceLogger;
using std::chrono::days;
using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// Reads `n` digits at s[pos]; -1 when they are not all digits.
int Digits(std::string_view s, size_t pos, size_t n) {
  // Without this check substr would shorten the piece near the end, so that "5" could pass for two
  // digits, or throw when pos lies past the end.
  if (pos + n > s.size()) return -1;
  const auto v = platform::ParseNumber<unsigned>(s.substr(pos, n));
  return v ? static_cast<int>(*v) : -1;
}

using Instant = std::chrono::sys_time<microseconds>;

// YYYY-MM-DDTHH:MM:SS, an optional fraction of 1 to 9 digits, then Z.
std::expected<Instant, std::string> ParseUTC(std::string_view s) {
  auto fail = [&](std::string_view why) {
    return std::unexpected("parsing time \"" + std::string(s) + "\": " + std::string(why));
  };
  const int year = Digits(s, 0, 4), month = Digits(s, 5, 2), day = Digits(s, 8, 2);
  const int hour = Digits(s, 11, 2), minute = Digits(s, 14, 2), second = Digits(s, 17, 2);
  // The digits are tested first: a second that could be read proves at least 19 characters, so the
  // index checks after it stay inside the text.
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || s[4] != '-' ||
      s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') {
    return fail("not of the form YYYY-MM-DDTHH:MM:SSZ");
  }
  size_t pos = 19;
  int64_t micros = 0;
  if (pos < s.size() && s[pos] == '.') {
    const size_t n = platform::DigitRunAt(s, pos + 1);
    if (n < 1 || n > 9) return fail("the fraction of a second needs 1 to 9 digits");
    // Microseconds: the first six digits, the missing ones zeros.
    micros = *platform::ParseNumber<int64_t>(s.substr(pos + 1, std::min<size_t>(n, 6)));
    // ".5" reads as 5 and is multiplied by ten five times, giving 500000; ".123456789" keeps
    // 123456 and skips the loop.
    for (size_t k = n; k < 6; ++k) micros *= 10;
    pos += 1 + n;
  }
  // Exactly one character may remain, and the length is compared first so that s[pos] exists when
  // it is read.
  if (pos + 1 != s.size() || s[pos] != 'Z') return fail("the time must end with Z");
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // Must come before the conversion to sys_days, which would turn 30 February 2019 into 2 March.
  if (!date.ok()) return fail("day out of range");
  if (hour > 23 || minute > 59 || second > 59) return fail("time of day out of range");
  return Instant(std::chrono::sys_days(date)) + hours(hour) + minutes(minute) + seconds(second) +
         microseconds(micros);
}

std::string Phrase(std::string_view format, int64_t n, std::string_view label) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    // compare looks at no more than the characters left, so a lone % at the end is copied as it
    // is.
    if (format.compare(i, 2, "%d") == 0) {
      out += std::to_string(n);
      ++i;
    } else if (format.compare(i, 2, "%s") == 0) {
      out += label;
      ++i;
    } else {
      out.push_back(format[i]);
    }
  }
  return out;
}

}  // namespace

cli::ExitError FailWithError(std::string_view message, UI& ui) {
  TraceLogger().Println({T("Failing with error: "), message});
  ui.Say(FailureColor(T("FAILED")));
  ui.Say(std::string(message) + "\n");
  return cli::ExitError{1, ""};
}

std::optional<cli::ExitError> ConfigurationFailure(sdk::plugin::PluginContext& context) {
  auto fault = context.ConfigurationFault();
  if (!fault) return std::nullopt;
  return cli::ExitError{2, sdk::plugin::ConfigurationErrorText(*fault)};
}

cli::ExitError FailGotError(std::string_view error_text, UI& ui) {
  if (error_text == "context deadline exceeded") {
    return FailWithError(T("Timed out trying to connect to Quenor Cloud Vantor."), ui);
  }
  return FailWithError(error_text, ui);
}

cli::ActionResult PromptDelete(const cli::Context& context, std::string_view question, UI& ui) {
  return PromptDelete(context.Bool("f"), question, ui);
}

cli::ActionResult PromptDelete(bool force, std::string_view question, UI& ui) {
  if (force) return {};
  auto answer = ui.Confirm(question);
  if (!answer) return std::unexpected(FailGotError(answer.error().message, ui));
  if (!*answer) {
    ui.Say(FailureColor(T("Aborted.")));
    return std::unexpected(cli::ExitError{2, ""});
  }
  return {};
}

void WriteJSON(const platform::Result<std::string>& encoded, UI& ui) {
  if (!encoded) {
    TraceLogger().Println({"Unable to unmarshal JSON response:\n", encoded.error().message});
    return;
  }
  ui.Writer().Write(*encoded);
}

PagedJSON::PagedJSON() {
  // Add puts a chunk aside only after an item has brought it to kChunk, so the extra eighth
  // (131,072 bytes on top of 1,048,576) gives that last item room before the buffer has to grow.
  writer_.Reserve(kChunk + kChunk / 8);
  writer_.BeginArray();
}

void PagedJSON::Write(UI& ui) {
  if (failed_) {
    WriteJSON(std::unexpected(platform::Error{0, std::string(json::kNonFiniteNumberError)}), ui);
    return;
  }
  // The closing bracket goes into the last, unfinished text, which must follow the full chunks.
  writer_.EndArray();
  for (const std::string& chunk : chunks_) ui.Writer().Write(chunk);
  ui.Writer().Write(writer_.str());
}

std::string RelativeTime(microseconds d, bool future) {
  const std::string_view label = future ? "from now" : "ago";
  struct Row {
    microseconds below;
    std::string_view phrase;
    microseconds unit;
  };
  static constexpr microseconds kNone{1};
  // The bounds rise and the first one above d wins, so a new row has to keep the order. 45 minutes
  // stops at the hours(1) row and gives 45 / 1 = 45; 1000 days stops at the last row and gives
  // 1000 / 360 = 2, the fraction dropped. kNone serves the phrases without %d; being 1 and not 0,
  // it keeps the division valid.
  static const Row kRows[] = {
      {seconds(1), "now", kNone},
      {seconds(2), "1 second %s", kNone},
      {minutes(1), "%d seconds %s", seconds(1)},
      {minutes(2), "1 minute %s", kNone},
      {hours(1), "%d minutes %s", minutes(1)},
      {hours(2), "1 hour %s", kNone},
      {days(1), "%d hours %s", hours(1)},
      {days(2), "1 day %s", kNone},
      {days(7), "%d days %s", days(1)},
      {days(14), "1 week %s", kNone},
      {days(30), "%d weeks %s", days(7)},
      {days(60), "1 month %s", kNone},
      {days(360), "%d months %s", days(30)},
      {days(540), "1 year %s", kNone},
      {days(720), "2 years %s", kNone},
      {days(13320), "%d years %s", days(360)},
  };
  for (const Row& r : kRows) {
    if (d < r.below) return Phrase(r.phrase, d / r.unit, label);
  }
  return Phrase("a long while %s", 0, label);
}

std::string HumanizeDate(std::string_view timestamp) {
  return HumanizeDate(timestamp, std::chrono::system_clock::now());
}

std::string HumanizeDate(std::string_view timestamp, std::chrono::system_clock::time_point now) {
  auto t = ParseUTC(timestamp);
  if (!t) {
    Logf("returning as usual %s", {t.error()});
    return std::string(timestamp);
  }
  // Both times are held in microseconds: in 64 bits these reach back to year 1, whereas
  // nanoseconds would overflow about 292 years from 1970.
  const Instant n = std::chrono::floor<microseconds>(now);
  const bool future = *t > n;
  return RelativeTime(future ? *t - n : n - *t, future);
}

std::string HumanizeIDHelper(std::string_view id, std::string_view name, bool short_form) {
  std::string out(name);
  out.push_back('(');
  if (short_form) {
    // At most eight characters, never cutting one apart.
    size_t end = 0;
    // Each round takes a lead byte and then its UTF-8 continuation bytes (10xxxxxx), so ten
    // three-byte characters are cut after 24 bytes.
    for (int count = 0; end < id.size() && count < 8; ++count) {
      ++end;
      while (end < id.size() && (static_cast<unsigned char>(id[end]) & 0xC0) == 0x80) ++end;
    }
    // The "-." is added even when nothing was cut: "abc" becomes "abc-.".
    out.append(id.substr(0, end)).append("-.");
  } else {
    out.append(id);
  }
  out.push_back(')');
  return out;
}

std::string HumanizeQuorlID(const ReferenceView* reference, bool short_form) {
  if (reference == nullptr) return "-";
  return HumanizeIDHelper(reference->id, reference->name, short_form);
}

std::vector<std::string> CommaSeparated(std::string_view text) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    pieces.emplace_back(text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    // After a final comma start equals the size, which substr accepts, so "a," gives "a" and an
    // empty piece.
    start = comma + 1;
  }
  return pieces;
}

std::string Itoa(int64_t v) { return std::to_string(v); }

std::string I32toa(int32_t v) { return std::to_string(v); }

void Logf(std::string_view format, const sdk::stratova::terminal::FormatArgs& args) {
  TraceLogger().Printf(std::string(format) + "\n", args);
}

}  // namespace vt::plugin::utils
