/*
 * Runs the shared command helpers on in-memory streams with a captured trace log and compares
 * texts character by character. Tests of output build a Harness, pass its ui to the function under
 * test, then read out, err and traced. The wording of times is tested against a fixed now, so it
 * does not depend on the clock. Colour and the trace logger are process-wide settings, so whatever
 * changes them has to restore them.
 */
#include "plugin/utils/utils.h"

#include <gtest/gtest.h>

#include <limits>

#include "json/writer.h"
#include "sdk/stratova/terminal/color.h"
#include "sdk/stratova/trace/trace.h"

namespace vt::plugin::utils {
namespace {

namespace terminal = sdk::stratova::terminal;
namespace trace = sdk::stratova::trace;

// A terminal UI on in-memory streams, with the trace log collected too.
struct Harness {
  // The logger's callback keeps this, so a Harness must stay where it was built. A second one
  // built while the first is alive takes over the trace lines.
  explicit Harness(std::string input = "") : in(std::move(input)) {
    trace::SetTraceLogger(
        std::make_unique<trace::LineLogger>([this](std::string_view e) { traced.append(e); }));
  }
  // Takes the logger away before traced is destroyed; otherwise a later trace line would be
  // appended to a dead string.
  ~Harness() { trace::SetTraceLogger(nullptr); }
  terminal::StringInput in;
  terminal::StringOutput out;
  terminal::StringOutput err;
  // Refers to the three streams, so it has to be declared after them.
  terminal::TerminalUI ui{in, out, err};
  std::string traced;
};

TEST(FailWithError, WritesTheFailedBlockOnStandardOutputAndTraces) {
  terminal::SetColorOutputForTesting(true);
  Harness r;
  const cli::ExitError e = FailWithError("key name is required", r.ui);
  // Switched off again at once, since the other tests expect FAILED without colour codes.
  terminal::SetColorOutputForTesting(false);
  EXPECT_EQ(e.code, 1);
  EXPECT_EQ(e.message, "");
  EXPECT_EQ(r.out.text, "\x1b[31;1mFAILED\x1b[0m\nkey name is required\n\n");
  EXPECT_EQ(r.err.text, "");
  // Two blanks: one ends the text "Failing with error: ", the other is put between the parts by
  // Println.
  EXPECT_EQ(r.traced, "Failing with error:  key name is required\n");
}

TEST(FailGotError, OnlyTheWholeDeadlineTextBecomesTheTimeOutMessage) {
  struct Case {
    std::string error;
    std::string shown;
  };
  // The second text contains the deadline words but is longer, so it stays as it is; the third
  // shows that a percent sign in a message is not taken for a format.
  const Case cases[] = {
      {"context deadline exceeded", "Timed out trying to connect to Quenor Cloud Vantor."},
      {"Get https://x: context deadline exceeded", "Get https://x: context deadline exceeded"},
      {"50% of quota used", "50% of quota used"},
  };
  for (const auto& c : cases) {
    Harness r;
    EXPECT_EQ(FailGotError(c.error, r.ui).code, 1);
    EXPECT_EQ(r.out.text, "FAILED\n" + c.shown + "\n\n");
  }
}

TEST(PromptDelete, AnswersGiveTheirExitCodes) {
  struct Case {
    bool force;
    std::string input;
    std::optional<int> code;  // nullopt: go on
    std::string shown;
  };
  const std::string q = "This will delete key k1 and cannot be undone. Continue?> ";
  // With force the waiting "n" has no effect and nothing is shown. The last input is a yes without
  // a line break, which counts as end of input and gives code 1.
  const Case cases[] = {
      {true, "n\n", std::nullopt, ""},
      {false, "y\n", std::nullopt, q + "y\n"},
      {false, "YES\n", std::nullopt, q + "YES\n"},
      {false, "n\n", 2, q + "n\nAborted.\n"},
      {false, "No\n", 2, q + "No\nAborted.\n"},
      {false, "\n", 2, q + "\nAborted.\n"},
      {false, "maybe\n", 1, q + "maybe\nFAILED\ninput must be 'y', 'n', 'yes' or 'no'\n\n"},
      {false, "y", 1, q + "\nFAILED\nCould not read from input: EOF\n\n"},
  };
  for (const auto& c : cases) {
    Harness r(c.input);
    auto result =
        PromptDelete(c.force, "This will delete key k1 and cannot be undone. Continue?", r.ui);
    if (c.code) {
      ASSERT_FALSE(result) << c.input;
      EXPECT_EQ(result.error().code, *c.code) << c.input;
      EXPECT_EQ(result.error().message, "");
    } else {
      EXPECT_TRUE(result) << c.input;
    }
    EXPECT_EQ(r.out.text, c.shown) << c.input;
    EXPECT_EQ(r.err.text, "");
  }
}

TEST(WriteJSON, WritesTheTextAloneOrTracesTheError) {
  Harness ok;
  WriteJSON(std::string("[\n    {\n        \"id\": \"a\"\n    }\n]"), ok.ui);
  EXPECT_EQ(ok.out.text, "[\n    {\n        \"id\": \"a\"\n    }\n]") << "no line break after it";

  Harness bad;
  WriteJSON(std::unexpected(platform::Error{0, "json: unsupported value: NaN"}), bad.ui);
  EXPECT_EQ(bad.out.text, "");
  EXPECT_EQ(bad.traced, "Unable to unmarshal JSON response:\n json: unsupported value: NaN\n");
}

// The list written item by item reads exactly as the whole list encoded at
// once, across the writer's chunks too.
TEST(PagedJSON, WritesWhatTheWholeListEncodesTo) {
  // A thousand items of a little over 3000 bytes make about three million bytes, so the last list
  // passes the chunk size of 1,048,576 twice and leaves a rest for Write.
  const std::string big(3000, 'x');
  std::vector<nlohmann::ordered_json> lists = {
      nlohmann::ordered_json::array(),
      nlohmann::ordered_json::parse(R"([null])"),
      nlohmann::ordered_json::parse(
          R"([{"id": "a\nb", "tags": [], "meta": {}, "n": [1, {"x": null}]}, null, 7, "s"])"),
      nlohmann::ordered_json::array(),
  };
  for (int i = 0; i < 1000; ++i) lists.back().push_back({{"id", std::to_string(i)}, {"pad", big}});
  for (const auto& list : lists) {
    PagedJSON paged;
    for (const auto& item : list) {
      paged.Add([&](json::Writer& w) { return json::DumpInto(w, item); });
    }
    Harness h;
    paged.Write(h.ui);
    EXPECT_EQ(h.out.text, *json::Dump(list, kJSONIndent)) << list.size() << " items";
  }

  PagedJSON failed;
  const auto object = nlohmann::ordered_json::object();
  const nlohmann::ordered_json nan = std::numeric_limits<double>::quiet_NaN();
  // The NaN discards the object before it, and the one after it is ignored, so nothing at all may
  // reach the output.
  for (const auto* item : {&object, &nan, &object}) {
    failed.Add([&](json::Writer& w) { return json::DumpInto(w, *item); });
  }
  Harness bad;
  failed.Write(bad.ui);
  EXPECT_EQ(bad.out.text, "");
  EXPECT_EQ(
      bad.traced,
      "Unable to unmarshal JSON response:\n json: unsupported value: NaN or infinite number\n");
}

TEST(HumanizeDate, WordsTheDistanceToNow) {
  using namespace std::chrono;
  const sys_days day0 = 2019y / March / 5d;
  const system_clock::time_point now = day0 + 10h + 20min + 30s;
  // Writes t with three fraction digits; now minus 1500 ms becomes "2019-03-05T10:20:28.500Z".
  auto iso = [](system_clock::time_point t) {
    const auto d = floor<days>(t);
    const year_month_day ymd(d);
    const hh_mm_ss hms(floor<milliseconds>(t - d));
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02lld.%03lldZ", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), long(hms.hours().count()),
                  long(hms.minutes().count()), static_cast<long long>(hms.seconds().count()),
                  static_cast<long long>(hms.subseconds().count()));
    return std::string(buf);
  };
  struct Case {
    system_clock::duration offset;  // the time minus now
    std::string words;
  };
  // Distances are cut, not rounded: 90 seconds is below two minutes and reads "1 minute". 600 days
  // is below 720 and takes the fixed "2 years", 1000 / 360 gives 2 as well, and 13319 / 360 gives
  // 36, one day short of "a long while".
  const Case cases[] = {
      {0s, "now"},
      {-999ms, "now"},
      {-1500ms, "1 second ago"},
      {-59s, "59 seconds ago"},
      {-90s, "1 minute ago"},
      {-45min, "45 minutes ago"},
      {3h + 1min, "3 hours from now"},
      {-30h, "1 day ago"},
      {days(2), "2 days from now"},
      {-days(10), "1 week ago"},
      {-days(21), "3 weeks ago"},
      {-days(45), "1 month ago"},
      {-days(100), "3 months ago"},
      {-days(400), "1 year ago"},
      {-days(600), "2 years ago"},
      {-days(1000), "2 years ago"},
      {-days(13319), "36 years ago"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HumanizeDate(iso(now + c.offset), now), c.words) << iso(now + c.offset);
  EXPECT_EQ(HumanizeDate("0001-01-01T00:00:00Z", now), "a long while ago")
      << "the zero time of an absent date";
  // The fraction is cut to 123456 microseconds, which leaves a distance of 876544 microseconds,
  // still under a second.
  EXPECT_EQ(HumanizeDate("2019-03-05T10:20:29.123456789Z", now), "now");
  // A whole second is "1 second ago"; a microsecond less is "now". Digits
  // past the sixth are dropped, not rounded up.
  EXPECT_EQ(HumanizeDate("2019-03-05T10:20:29.000001Z", now), "now");
  EXPECT_EQ(HumanizeDate("2019-03-05T10:20:29.0000009Z", now), "1 second ago");
  EXPECT_EQ(HumanizeDate("2019-03-05T10:20:29.00000Z", now), "1 second ago");
}

TEST(HumanizeDate, ReturnsOtherTextsUnchangedWithATraceLine) {
  const auto now = std::chrono::system_clock::now();
  // Among them are an offset in place of Z, a fraction with no digits or with ten, a day and an
  // hour that do not exist, and signs or blanks where a digit belongs.
  const char* const texts[] = {"2019-03-05T10:20:30+01:00",
                               "2019-03-05T10:20:30.Z",
                               "2019-02-30T10:20:30Z",
                               "2019-03-05 10:20:30Z",
                               "2019-03-05T24:00:00Z",
                               "+019-03-05T10:20:30Z",
                               "2019-+3-05T10:20:30Z",
                               "2019-03-05T1 :20:30Z",
                               "2019-03-05T10:20:30.-1Z",
                               "2019-03-05T10:20:30.1234567890Z",
                               "2019-03-05T10:20:30",
                               "",
                               "yesterday"};
  for (const char* text : texts) {
    Harness r;
    EXPECT_EQ(HumanizeDate(text, now), text);
    EXPECT_TRUE(
        r.traced.starts_with("returning as usual parsing time \"" + std::string(text) + "\": "))
        << r.traced;
  }
}

struct Reference {
  std::string ID;
  std::string Name;
};
// May lack either text; an absent one reads as empty, so nameless below shows as "(abc-.)".
struct LooseReference {
  std::optional<std::string> ID;
  std::optional<std::string> Name;
};

TEST(HumanizeID, ShortAndLongForms) {
  const std::string id = "0717-7a3b2c1d-4e5f-6a7b-8c9d-0e1f2a3b4c5d";
  const Reference web{id, "web"};
  const LooseReference nameless{"abc", std::nullopt};
  // Holds no record, so the optional overload passes on a null pointer and the result is "-".
  const std::optional<Reference> absent;
  struct Case {
    std::string shown;
    std::string want;
  };
  const Case cases[] = {
      {HumanizeIDHelper(id, "web", true), "web(0717-7a3-.)"},
      {HumanizeIDHelper(id, "web", false), "web(" + id + ")"},
      {HumanizeIDHelper("abc", "web", true), "web(abc-.)"},
      {HumanizeIDHelper("名前名前名前名前名前", "", true), "(名前名前名前名前-.)"},
      {HumanizeQuorlID(&web, true), "web(0717-7a3-.)"},
      {HumanizeQuorlID(std::optional<Reference>(web), false), "web(" + id + ")"},
      {HumanizeQuorlID(&nameless, true), "(abc-.)"},
      {HumanizeQuorlID(absent, true), "-"},
      {HumanizeQuorlID(static_cast<const ReferenceView*>(nullptr), false), "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, c.want);
}

TEST(SmallConversions, CommaSeparatedAndDecimals) {
  using V = std::vector<std::string>;
  EXPECT_EQ(CommaSeparated(""), V{});
  EXPECT_EQ(CommaSeparated("a"), V{"a"});
  EXPECT_EQ(CommaSeparated("a,,b"), (V{"a", "", "b"}));
  // Blanks are kept, and the final comma yields an empty last piece.
  EXPECT_EQ(CommaSeparated("a, b,"), (V{"a", " b", ""}));
  // The smallest int64_t, written as a subtraction because 9223372036854775808 alone does not fit
  // the type.
  EXPECT_EQ(Itoa(-9223372036854775807 - 1), "-9223372036854775808");
  EXPECT_EQ(I32toa(-42), "-42");
}

}  // namespace
}  // namespace vt::plugin::utils
