/*
 * Checks a quick JSON reader against the nlohmann library: both feed the same text to a recorder
 * that logs one line per event, and equal logs mean equal readings. Texts the quick reader handles
 * must give the library's events exactly, also when the handler refuses one midway. Other texts
 * must come back as unsupported.
 */
#include "models/json_scan.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "models/testing/sax_recorder.h"

namespace vt::models {
namespace {

using testing::SaxRecorder;

// The final true makes the library read strictly, so text after the first value counts as an
// error. Its return value is not needed, since refusals and parse errors leave lines in the log.
std::string LibraryEvents(std::string_view text, std::size_t limit = SIZE_MAX) {
  SaxRecorder library(limit);
  nlohmann::json::sax_parse(text.begin(), text.end(), &library,
                            nlohmann::json::input_format_t::json, true);
  return library.log();
}

TEST(ScanJson, ReadsTheCommonFormsAsTheLibraryDoes) {
  // The log tells "int" from "uint", so a number must reach the same callback as in the library,
  // not just have the same value. The 18-digit numbers are the longest integers expected to be
  // read here; the 19-digit ones further down are left to the library.
  const char* const texts[] = {
      R"({"limit":50,"instances":[{"id":"a","cpu":{"cores":2},"tags":[]},{}],"next":null})",
      " \t\r\n[ true , false , null ] \n",
      R"("plain")",
      "0",
      "-0",
      "-17",
      "999999999999999999",
      "-999999999999999999",
      R"(["\"\\\/\b\f\n\r\t", "\u0041\u00e9\u20AC\ud83d\ude00", "\u0000", "caf\u00e9 \u6771"])",
      "[\"na\xC3\xAFve \xE2\x82\xAC \xF0\x9F\x98\x80\"]",
      R"({"a":1,"a":2,"":{"":[[[]]]}})",
      R"([[],{},[{}],{"x":[]}])",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    SaxRecorder quick;
    EXPECT_EQ(ScanJson(text, quick), ScanResult::kDone);
    EXPECT_EQ(quick.log(), LibraryEvents(text));
  }
}

// Plain bytes are passed in blocks: a quote, backslash or control
// character is found wherever it falls in one, next to bytes of multibyte
// characters too.
TEST(ScanJson, FindsEscapesAndTheEndAtAnyOffset) {
  // With filler "a" and k = 8 the escape sits 8 bytes into the string; the two-byte filler puts it
  // at 16. The second string repeats only the filler, so its closing quote falls at that same
  // offset.
  for (std::size_t k = 0; k <= 17; ++k) {
    for (const std::string filler : {"a", "\xC3\xA9"}) {
      std::string before;
      for (std::size_t i = 0; i < k; ++i) before += filler;
      const std::string after(17 - k, 'b');
      SCOPED_TRACE(before);
      for (const std::string middle : {"\\n", "\\\"", "\\\\", "\\u00e9", ""}) {
        const std::string text = "[\"" + before + middle + after + "\",\"" + before + "\"]";
        SaxRecorder quick;
        EXPECT_EQ(ScanJson(text, quick), ScanResult::kDone) << text;
        EXPECT_EQ(quick.log(), LibraryEvents(text));
      }
      // JSON forbids raw bytes below 0x20 inside strings; 0x1f is the highest of them.
      for (const char control : {'\x01', '\x1f', '\t'}) {
        const std::string text = "\"" + before + control + after + "\"";
        SaxRecorder quick;
        EXPECT_EQ(ScanJson(text, quick), ScanResult::kUnsupported);
      }
    }
  }
}

TEST(ScanJson, StopsAtTheEventAHandlerRefuses) {
  const std::string text = R"({"a":[1,"two",{"b":null}],"c":true})";
  // The text yields 13 events, so each limit here is reached before the end. Limit 3 logs the
  // object, key "a" and the array, then "stop" in place of the 1. An event sent after the refusal
  // would be logged too and break the comparison.
  for (std::size_t limit = 0; limit < 12; ++limit) {
    SCOPED_TRACE(limit);
    SaxRecorder quick(limit);
    EXPECT_EQ(ScanJson(text, quick), ScanResult::kStopped);
    EXPECT_EQ(quick.log(), LibraryEvents(text, limit));
  }
}

// Everything the quick reader does not read is left to the library: the
// numbers it does not convert, and every text that is not JSON, so that
// the library's own error texts are the ones reported.
TEST(ScanJson, LeavesOtherFormsAndEveryErrorToTheLibrary) {
  const char* const texts[] = {
      "1.5",
      "1e3",
      "-2E-1",
      "1000000000000000000",
      "-1000000000000000000",
      "18446744073709551616",
      "\xEF\xBB\xBF{}",
      "",
      "  ",
      "01",
      "-",
      "-a",
      "+1",
      "tru",
      "nul",
      "truex",
      "[1,]",
      "{\"a\":1,}",
      "{\"a\" 1}",
      "{a:1}",
      "[1 2]",
      "{\"a\":1]",
      "[1}",
      "[",
      "{\"a\":",
      "\"open",
      "\"bad \\x escape\"",
      "\"\\u12\"",
      "\"\\ud83d\"",
      "\"\\ude00\"",
      "\"\\ud83d\\u0041\"",
      "\"tab\there\"",
      "1 2",
      "{} x",
      "'single'",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    SaxRecorder quick;
    // Only the result is compared: events delivered before the reader gave up are not looked at.
    EXPECT_EQ(ScanJson(text, quick), ScanResult::kUnsupported);
  }
}

}  // namespace
}  // namespace vt::models
