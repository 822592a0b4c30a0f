/*
 * Turns the platform's locale name into a language tag and cuts the language out of it.
 * DetectLanguage builds on DetectLocale, so both are empty for the same names.
 */
#include "plugin/i18n/detection/detection.h"

#include "platform/locale.h"
#include "platform/text.h"

namespace vt::plugin::i18n::detection {
using platform::IsAsciiAlnum;
using platform::IsAsciiLetter;

std::string LocaleTag(std::string_view raw) {
  raw = raw.substr(0, raw.find_first_of(".@"));
  std::string tag(raw);
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  // language: 2 or 3 letters; then subtags of 1 to 8 letters or digits.
  size_t i = 0;
  while (i < tag.size() && IsAsciiLetter(tag[i])) ++i;
  // "C" has one letter and "POSIX" five, so both are refused here.
  if (i < 2 || i > 3) return "";
  while (i < tag.size()) {
    if (tag[i] != '-') return "";
    size_t n = 0;
    while (i + 1 + n < tag.size() && IsAsciiAlnum(tag[i + 1 + n])) ++n;
    if (n < 1 || n > 8) return "";
    // Skips the hyphen and the subtag: in "de-DE", i moves from 2 to 5.
    i += 1 + n;
  }
  return tag;
}

OSLocaleDetector::OSLocaleDetector() : source_([] { return platform::UserLocaleName(); }) {}

std::string OSLocaleDetector::DetectLocale() const { return LocaleTag(source_()); }

std::string OSLocaleDetector::DetectLanguage() const {
  const std::string tag = DetectLocale();
  return tag.substr(0, tag.find('-'));
}

}  // namespace vt::plugin::i18n::detection
