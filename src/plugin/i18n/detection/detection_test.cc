/*
 * Feeds raw operating system locale names to OSLocaleDetector through a callback and checks the
 * locale tag and language it derives, including the names that must give two empty strings.
 */
#include "plugin/i18n/detection/detection.h"

#include <gtest/gtest.h>

namespace vt::plugin::i18n::detection {
namespace {

TEST(OSLocaleDetector, ReadsTheOsNameAsATag) {
  struct Case {
    std::string raw;
    std::string locale;
    std::string language;
  };
  // Encoding and modifier suffixes are dropped: pt_BR@euro gives pt-BR and de_DE.UTF-8 gives
  // de-DE.
  const Case cases[] = {
      {"de_DE.UTF-8", "de-DE", "de"},
      {"de-DE", "de-DE", "de"},
      {"pt_BR@euro", "pt-BR", "pt"},
      {"zh_Hant_TW", "zh-Hant-TW", "zh"},
      {"ja", "ja", "ja"},
      {"C", "", ""},
      {"POSIX", "", ""},
      {"C.UTF-8", "", ""},
      {"", "", ""},
      {"en_US/../x", "", ""},
      {"d_DE", "", ""},
  };
  for (const auto& c : cases) {
    OSLocaleDetector d([&] { return c.raw; });
    EXPECT_EQ(d.DetectLocale(), c.locale) << c.raw;
    EXPECT_EQ(d.DetectLanguage(), c.language) << c.raw;
  }
}

}  // namespace
}  // namespace vt::plugin::i18n::detection
