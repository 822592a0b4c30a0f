#include "plugin/i18n/i18n.h"

namespace vt::plugin::i18n {

// English pass-through until the catalogue engine lands.
std::string T(std::string_view id, const Values&) { return std::string(id); }

}  // namespace vt::plugin::i18n
