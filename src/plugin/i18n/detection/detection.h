#pragma once
// The operating system's locale, as the locale choice of the plug-in's
// translations asks for it.

#include <functional>
#include <string>

namespace vt::plugin::i18n::detection {

class Detector {
 public:
  virtual ~Detector() = default;
  // The language alone, such as "de"; empty when unknown.
  virtual std::string DetectLanguage() const = 0;
  // The locale as a language tag, such as "de-DE"; empty when unknown.
  virtual std::string DetectLocale() const = 0;
};

// The user's locale as the platform reports it ("de_DE.UTF-8@euro" on POSIX
// reads as de-DE; "C" and "POSIX" name no language).
class OSLocaleDetector final : public Detector {
 public:
  OSLocaleDetector();
  // Reads the raw locale name from `source` instead of the platform.
  explicit OSLocaleDetector(std::function<std::string()> source) : source_(std::move(source)) {}

  std::string DetectLanguage() const override;
  std::string DetectLocale() const override;

 private:
  std::function<std::string()> source_;
};

// Answers fixed texts.
class FixedDetector final : public Detector {
 public:
  FixedDetector(std::string locale, std::string language)
      : locale_(std::move(locale)), language_(std::move(language)) {}
  std::string DetectLanguage() const override { return language_; }
  std::string DetectLocale() const override { return locale_; }

 private:
  std::string locale_;
  std::string language_;
};

// A raw OS locale name as a language tag: the codeset (".UTF-8") and the
// modifier ("@euro") dropped, "_" as "-"; empty for "C", "POSIX" and names
// that are not of the form language[-subtag...].
std::string LocaleTag(std::string_view raw);

}  // namespace vt::plugin::i18n::detection
