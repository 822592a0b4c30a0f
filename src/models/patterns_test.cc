/*
 * Tests the pattern matchers in three ways: small texts with known answers, texts of several
 * megabytes, and a lookup of each expression listed in the project's pattern file. The first two
 * call the matchers directly; the last goes through FindPattern, so it catches an expression added
 * to the file without a matcher to serve it.
 */
#include "models/patterns.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace vt::models {
namespace {

struct Case {
  Matcher match;
  std::string text;
  bool matches;
};

TEST(Patterns, MatchWholeTextsLikeTheirExpressions) {
  // Most rejected texts differ from an accepted one in a single place, so a failure points at one
  // rule. "name\n" guards the end of the text: some engines let "$" match before a final line
  // break, these matchers must not.
  const Case cases[] = {
      {MatchURL, "https://host/v1/instances?start=x&limit=5#frag", true},
      {MatchURL, "http://h", true},
      {MatchURL, "https://", true},
      {MatchURL, "https://h/p\nq", true},   // a negated class spans a line break
      {MatchURL, "https://h#a\nb", false},  // "." does not
      {MatchURL, "https://h/p\n", true},
      {MatchURL, "https://h?q#f?#", true},
      {MatchURL, "HTTPS://h", false},
      {MatchURL, "ftp://h", false},
      {MatchURL, "https:/h", false},
      {MatchURL, " https://h", false},
      {MatchName, "a", true},
      {MatchName, "my-vpc_1", true},
      {MatchName, "Z-", true},
      {MatchName, "", false},
      {MatchName, "1a", false},
      {MatchName, "-a", false},
      {MatchName, "a b", false},
      {MatchName, "name\n", false},
      {MatchName, "n\xc3\xa9", false},
      {MatchLowerWords, "not_found", true},
      {MatchLowerWords, "a", true},
      {MatchLowerWords, "a_b_c", true},
      {MatchLowerWords, "", false},
      {MatchLowerWords, "a__b", false},
      {MatchLowerWords, "_a", false},
      {MatchLowerWords, "a_", false},
      {MatchLowerWords, "Not_found", false},
      {MatchLowerWords, "a1", false},
      {MatchUUID, "0123abcd-4567-89ef-ABCD-0123456789ab", true},
      {MatchUUID, "0123ABCD456789efabcd0123456789ab", true},
      {MatchUUID, "0123abcd4567-89ef-abcd0123456789ab", true},
      {MatchUUID, "0123abcd-4567-89ef-abcd-0123456789a", false},
      {MatchUUID, "0123abcd-4567-89ef-abcd-0123456789abc", false},
      {MatchUUID, "0123abcd--4567-89ef-abcd-0123456789ab", false},
      {MatchUUID, "0123abcg-4567-89ef-abcd-0123456789ab", false},
      {MatchUUID, "-0123abcd-4567-89ef-abcd-0123456789ab", false},
      {MatchHyphenatedUUID, "0123abcd-4567-89ef-ABCD-0123456789ab", true},
      {MatchHyphenatedUUID, "0123ABCD456789efabcd0123456789ab", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.match(c.text), c.matches) << c.text;
}

TEST(Patterns, LongTextsAreMatchedWithoutRecursion) {
  // 4 << 20 is 4,194,304 characters, enough that one stack frame per character would be likely to
  // overflow the stack.
  const std::string path(4 << 20, 'a');
  EXPECT_TRUE(MatchURL("https://h/" + path));
  EXPECT_TRUE(MatchName("a" + path));
  // The underscore comes last, so the answer is known only after the whole text has been read.
  EXPECT_FALSE(MatchLowerWords(path + "_"));
}

TEST(Patterns, EveryDescribedPatternHasAMatcher) {
  std::ifstream in(VT_SOURCE_DIR "/api/patterns.json");
  std::stringstream text;
  text << in.rdbuf();
  // If the file cannot be opened the text is empty, and parsing it throws, which fails the test.
  const auto patterns = nlohmann::json::parse(text.str());
  // Without this an empty list would pass, as the loop below would check nothing.
  ASSERT_FALSE(patterns.empty());
  for (const auto& [alias, expression] : patterns.items()) {
    EXPECT_NE(FindPattern(expression.get<std::string>()), nullptr) << alias;
  }
  // Shows that an unknown expression gives nullptr, without which the checks above would prove
  // little.
  EXPECT_EQ(FindPattern("^x$"), nullptr);
}

}  // namespace
}  // namespace vt::models
