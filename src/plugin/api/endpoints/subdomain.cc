#include "plugin/api/endpoints/subdomain.h"

#include <optional>
#include <vector>

#include "platform/text.h"

namespace vt::plugin::api::endpoints {
namespace {

struct Match {
  size_t start;
  size_t prefix_end;  // end of the optional leading scheme part
  size_t dot;         // the first dot after the first label
  size_t end;
};

// The host pattern: at the very start an optional "http://" or "https://",
// then one or more characters up to the first dot, then that dot and the
// rest of the line (at least one character). Found leftmost, as a regular
// expression search would, in one pass.
class HostPattern {
 public:
  explicit HostPattern(std::string_view s)
      : s_(s), next_dot_(s.size() + 1), next_nl_(s.size() + 1) {
    const size_t n = s.size();
    next_dot_[n] = n;
    next_nl_[n] = n;
    for (size_t i = n; i-- > 0;) {
      next_dot_[i] = s[i] == '.' ? i : next_dot_[i + 1];
      next_nl_[i] = s[i] == '\n' ? i : next_nl_[i + 1];
    }
  }

  std::optional<Match> Find(size_t from) const {
    for (size_t start = from; start < s_.size(); ++start) {
      if (start == 0) {
        for (std::string_view scheme : {"https://", "http://"}) {
          if (std::string_view(s_).starts_with(scheme)) {
            if (auto m = At(0, scheme.size())) return m;
          }
        }
      }
      if (auto m = At(start, start)) return m;
    }
    return std::nullopt;
  }

 private:
  std::optional<Match> At(size_t start, size_t body) const {
    const size_t n = s_.size();
    if (body >= n || s_[body] == '.') return std::nullopt;
    const size_t dot = next_dot_[body];
    if (dot >= n || dot + 1 >= n || s_[dot + 1] == '\n') return std::nullopt;
    return Match{start, body, dot, next_nl_[dot + 1]};
  }

  std::string_view s_;
  std::vector<size_t> next_dot_;
  std::vector<size_t> next_nl_;
};

bool Usable(std::string_view u) {
  for (size_t i = 0; i < u.size(); ++i) {
    const auto c = static_cast<unsigned char>(u[i]);
    if (c <= 0x20 || c == 0x7f) return false;
    if (c == '%' &&
        (i + 2 >= u.size() || !platform::IsHexDigit(u[i + 1]) || !platform::IsHexDigit(u[i + 2])))
      return false;
  }
  return true;
}

// The length of a leading "scheme://", 0 when there is none.
size_t SchemeLength(std::string_view u) {
  if (u.empty() || !platform::IsAsciiLetter(u[0])) return 0;
  size_t i = 1;
  while (i < u.size()) {
    const char c = u[i];
    const bool ok = platform::IsAsciiAlnum(c) || c == '+' || c == '-' || c == '.';
    if (!ok) break;
    ++i;
  }
  return u.substr(i, 3) == "://" ? i + 3 : 0;
}

}  // namespace

std::string ReplaceSubDomainAndForceSSL(std::string_view url, std::string_view label) {
  const HostPattern pattern(url);
  std::string replaced;
  size_t pos = 0;
  while (auto m = pattern.Find(pos)) {
    replaced.append(url.substr(pos, m->start - pos));
    replaced.append(url.substr(m->start, m->prefix_end - m->start));
    replaced.append(label);
    replaced.append(url.substr(m->dot, m->end - m->dot));
    pos = m->end;
  }
  replaced.append(url.substr(pos));

  if (replaced.empty() || !Usable(replaced)) return "";
  const size_t scheme = SchemeLength(replaced);
  return "https://" + replaced.substr(scheme);
}

}  // namespace vt::plugin::api::endpoints
