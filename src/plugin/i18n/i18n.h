#pragma once
// The plug-in's translation function for all of its own texts.

#include <map>
#include <string>
#include <string_view>

namespace vt::plugin::i18n {

// Named template values, filled into {{.Name}} placeholders.
using Values = std::map<std::string, std::string, std::less<>>;

// The translation of `id` with `values` filled in; `id` itself when the
// catalogue lacks it.
std::string T(std::string_view id, const Values& values = {});

}  // namespace vt::plugin::i18n
