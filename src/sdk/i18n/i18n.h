#pragma once
// The runtime's own translation function: its 18 texts (OK, FAILED, prompt
// messages, trace-dump titles, token errors, ...).

#include <map>
#include <string>
#include <string_view>

namespace vt::sdk::i18n {

// Named template values, filled into {{.Name}} placeholders.
using Values = std::map<std::string, std::string, std::less<>>;

// The translation of `id` with `values` filled in; `id` itself when the
// catalogue lacks it.
std::string T(std::string_view id, const Values& values = {});

}  // namespace vt::sdk::i18n
