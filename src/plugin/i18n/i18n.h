#pragma once
// The plug-in's translation function for all of its own texts.
//
// The locale is chosen once at start-up (InitT): the host configuration's
// locale when it names one of the ten catalogues, else the operating
// system's locale when it is one of them, else the first catalogue of the
// operating system's language, else en_US. Until InitT runs, T is English.

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "plugin/i18n/detection/detection.h"
#include "sdk/i18n/store.h"

namespace vt::plugin::i18n {

// Named template values, filled into {{.Name}} placeholders.
using Values = std::map<std::string, std::string, std::less<>>;

// The translation of `id` with `values` filled in; `id` itself when the
// catalogue lacks it.
std::string T(std::string_view id, const Values& values = {});

// The supported locales, in the order the language fall-back tries them.
inline constexpr std::array<std::string_view, 10> kSupportedLocales = {
    "de_DE", "en_US", "es_ES", "fr_FR", "it_IT", "ja_JP", "ko_KR", "pt_BR", "zh_Hans", "zh_Hant"};

// The host configuration's locale, read when the choice is made.
using LocaleSource = std::function<std::string()>;

// Chooses the locale, loads its catalogue and answers its translation
// function.
sdk::i18n::Translator Init(const LocaleSource& configured, const detection::Detector& detector);
// The locale Init chooses, as a table row such as "de_DE".
std::string DetermineLocale(const LocaleSource& configured, const detection::Detector& detector);
// T := Init(configured, detector). Run once at start-up, before the command
// catalogue translates its texts.
void InitT(const LocaleSource& configured, const detection::Detector& detector);

// The translation function of a supported locale (English when its
// catalogue cannot be loaded).
sdk::i18n::Translator InitWithLocale(std::string_view locale);

// The table row `text` names: compared without regard to case after its
// first "-" is read as "_"; zh_CN and zh_SG name zh_Hans, zh_HK and zh_TW
// zh_Hant. Empty when it names none.
std::string SupportedLocale(std::string_view text);
// The first table row of a two-letter language ("zh" gives zh_Hans); empty
// otherwise.
std::string DefaultLocaleForLang(std::string_view language);

}  // namespace vt::plugin::i18n
