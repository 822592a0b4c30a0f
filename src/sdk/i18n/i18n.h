#pragma once
// The runtime's own translation function: its 20 texts (OK, FAILED, prompt
// messages, trace-dump titles, token errors, ...).
//
// T starts in English (loaded on first use, or by Init) and is switched to
// the host configuration's locale once per command run with UseLocale.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/i18n/store.h"

namespace vt::sdk::i18n {

// The translation of `id` with `values` filled in; `id` itself when the
// catalogue lacks it.
std::string T(std::string_view id, const Values& values = {});

// Loads the English runtime catalogue and sets T to English. Safe to call
// more than once; T does it on first use when nobody has.
void Init();

// The translation function for the first of `locales` that a runtime
// catalogue serves (loading that catalogue), else English. A locale matches
// through its language tags, longest part first, so de_AT finds de_DE and
// pt_PT finds pt_BR; zh_CN and zh_SG mean zh_Hans, zh_HK and zh_TW zh_Hant.
Translator Tfunc(const std::vector<std::string>& locales);

// T := Tfunc({locale}).
void UseLocale(std::string_view locale);

// The runtime catalogues by normalised locale ("de-de" -> its asset name).
std::map<std::string, std::string> SupportedLocales();

// Lower case with every "_" turned into "-".
std::string NormalizeLocale(std::string_view locale);

}  // namespace vt::sdk::i18n
