#include "platform/console.h"

namespace vt::platform {

Result<std::optional<std::string>> ReadLineWith(
    const std::function<Result<size_t>(char&)>& read_byte) {
  std::string line;
  bool any = false;
  for (;;) {
    char c;
    auto n = read_byte(c);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    any = true;
    if (c == '\n') break;
    line.push_back(c);
  }
  if (!any) return std::optional<std::string>{};
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return std::optional<std::string>{std::move(line)};
}

}  // namespace vt::platform
