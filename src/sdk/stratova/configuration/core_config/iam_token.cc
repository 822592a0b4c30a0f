#include "sdk/stratova/configuration/core_config/iam_token.h"

#include <array>
#include <limits>

#include "sdk/stratova/configuration/core_config/record_reader.h"
#include "sdk/stratova/configuration/json_text.h"

namespace vt::sdk::stratova::configuration::core_config {
namespace {

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

platform::Error Base64Error(std::string_view what) {
  return platform::Error{0, "illegal base64 data: " + std::string(what)};
}

constexpr std::array<std::string_view, 15> kIAMKeys = {
    "iam_id",  "id",  "realmid",  "identifier", "given_name", "family_name", "name", "email",
    "account", "sub", "sub_type", "exp",        "iss",        "grant_type",  "scope"};
constexpr std::array<std::string_view, 2> kAccountKeys = {"bss", "tlk"};

}  // namespace

std::string restorePadding(std::string_view text) {
  std::string out(text);
  switch (out.size() % 4) {
    case 2: out += "=="; break;
    case 3: out += "="; break;
    default: break;
  }
  return out;
}

platform::Result<std::string> base64Decode(std::string_view text) {
  const std::string s = restorePadding(text);
  if (s.size() % 4 != 0) return std::unexpected(Base64Error("length"));
  std::string out;
  out.reserve(s.size() / 4 * 3);
  for (size_t i = 0; i < s.size(); i += 4) {
    const bool last = i + 4 == s.size();
    int v[4];
    int pads = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = s[i + k];
      if (c == '=') {
        // Padding only closes the last quad, at its third and fourth place.
        if (!last || k < 2) return std::unexpected(Base64Error("misplaced padding"));
        ++pads;
        v[k] = 0;
        continue;
      }
      if (pads > 0) return std::unexpected(Base64Error("data after padding"));
      v[k] = Base64Value(c);
      if (v[k] < 0) return std::unexpected(Base64Error("character outside the alphabet"));
    }
    const unsigned n = (static_cast<unsigned>(v[0]) << 18) | (static_cast<unsigned>(v[1]) << 12) |
                       (static_cast<unsigned>(v[2]) << 6) | static_cast<unsigned>(v[3]);
    out.push_back(static_cast<char>((n >> 16) & 0xFF));
    if (pads < 2) out.push_back(static_cast<char>((n >> 8) & 0xFF));
    if (pads < 1) out.push_back(static_cast<char>(n & 0xFF));
  }
  return out;
}

platform::Result<std::string> decodeAccessToken(std::string_view token) {
  size_t first = token.find('.');
  if (first == std::string_view::npos) return std::string();
  size_t second = token.find('.', first + 1);
  if (second == std::string_view::npos) return std::string();
  return base64Decode(token.substr(first + 1, second - first - 1));
}

IAMTokenInfo NewIAMTokenInfo(std::string_view token) {
  auto bytes = decodeAccessToken(token);
  if (!bytes) return {};
  auto doc = ParseJson(*bytes);
  if (!doc) return {};
  auto top = TopObject(*doc, "IAMTokenInfo");
  if (!top || *top == nullptr) return {};
  IAMTokenInfo info;
  RecordReader r("IAMTokenInfo");
  r.Members(**top, kIAMKeys, [&](size_t i, const Json& v) {
    switch (i) {
      case 0: return r.Text(v, info.IAMID, "IAMID");
      case 1: return r.Text(v, info.ID, "ID");
      case 2: return r.Text(v, info.RealmID, "RealmID");
      case 3: return r.Text(v, info.Identifier, "Identifier");
      case 4: return r.Text(v, info.Firstname, "Firstname");
      case 5: return r.Text(v, info.Lastname, "Lastname");
      case 6: return r.Text(v, info.Fullname, "Fullname");
      case 7: return r.Text(v, info.UserEmail, "UserEmail");
      case 8:
        if (r.Object(v, "Accounts")) {
          r.Members(v, kAccountKeys, [&](size_t k, const Json& a) {
            if (k == 0) r.Text(a, info.Accounts.AccountID, "Accounts.AccountID");
            if (k == 1) r.Text(a, info.Accounts.TLKAccountID, "Accounts.TLKAccountID");
          });
        }
        return;
      case 9: return r.Text(v, info.Subject, "Subject");
      case 10: return r.Text(v, info.SubjectType, "SubjectType");
      case 11: {
        // Whole seconds only; null is the instant 0.
        if (v.is_null()) {
          info.Expiray = std::chrono::sys_seconds{};
          return;
        }
        int64_t secs = 0;
        r.Int(v, secs, "Expiray");
        info.Expiray = std::chrono::sys_seconds{std::chrono::seconds{secs}};
        return;
      }
      case 12: return r.Text(v, info.Issuer, "Issuer");
      case 13: return r.Text(v, info.GrantType, "GrantType");
      case 14: return r.Text(v, info.Scope, "Scope");
      default: return;
    }
  });
  if (!r.ok()) return {};
  return info;
}

}  // namespace vt::sdk::stratova::configuration::core_config
