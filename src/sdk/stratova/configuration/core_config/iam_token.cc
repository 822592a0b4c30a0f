/*
 * Turns a login token into a record of its claims. NewIAMTokenInfo drives the steps:
 * decodeAccessToken cuts out the second part, base64Decode restores its padding and decodes it,
 * and a RecordReader copies the JSON members into the fields. The decoding functions report errors
 * with a reason, but NewIAMTokenInfo turns a failure at any step into the empty record, so its
 * callers cannot tell a bad token from one without claims.
 */
#include "sdk/stratova/configuration/core_config/iam_token.h"

#include <array>
#include <limits>
#include <utility>

#include "platform/text.h"
#include "sdk/stratova/configuration/core_config/record_reader.h"
#include "sdk/stratova/configuration/json_text.h"

namespace vt::sdk::stratova::configuration::core_config {
namespace {

// Token issuers use either alphabet, standard (+ /) or URL-safe (- _).
constexpr platform::Base64Alphabet kTokenAlphabet("+-", "/_");

platform::Error Base64Error(std::string_view what) {
  return platform::Error{0, "illegal base64 data: " + std::string(what)};
}

// The position of a key is the case number in NewIAMTokenInfo's switch, for example "account" is 8
// and "exp" is 11. Inserting or moving a key means renumbering the cases.
constexpr std::array<std::string_view, 15> kIAMKeys = {
    "iam_id",  "id",  "realmid",  "identifier", "given_name", "family_name", "name", "email",
    "account", "sub", "sub_type", "exp",        "iss",        "grant_type",  "scope"};
constexpr std::array<std::string_view, 2> kAccountKeys = {"bss", "tlk"};

}  // namespace

// Two characters over a multiple of four need "==" ("YQ" becomes "YQ=="), three need "=" ("YWI"
// becomes "YWI="). One left over is returned unchanged, since no padding can complete it;
// base64Decode refuses it by its length.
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
  auto bytes = platform::Base64Decode(s, kTokenAlphabet);
  if (bytes) return std::move(*bytes);
  using Kind = platform::Base64Fault::Kind;
  const platform::Base64Fault& fault = bytes.error();
  switch (fault.kind) {
    case Kind::kOutside: return std::unexpected(Base64Error("character outside the alphabet"));
    case Kind::kAfterPadding:
      // Padding closes only the last group: before it, what follows the
      // "=" does not matter.
      if (fault.offset / 4 == s.size() / 4 - 1) {
        return std::unexpected(Base64Error("data after padding"));
      }
      return std::unexpected(Base64Error("misplaced padding"));
    case Kind::kEarlyPadding:
    case Kind::kAfterEnd: return std::unexpected(Base64Error("misplaced padding"));
    case Kind::kCut: break;
  }
  return std::unexpected(Base64Error("length"));
}

platform::Result<std::string> decodeAccessToken(std::string_view token) {
  size_t first = token.find('.');
  if (first == std::string_view::npos) return std::string();
  size_t second = token.find('.', first + 1);
  if (second == std::string_view::npos) return std::string();
  // For "h.abc.s" first is 1 and second is 5, giving 3 characters from position 2. A fourth part
  // lies beyond the second "." and is ignored.
  return base64Decode(token.substr(first + 1, second - first - 1));
}

IAMTokenInfo NewIAMTokenInfo(std::string_view token) {
  auto bytes = decodeAccessToken(token);
  if (!bytes) return {};
  auto doc = ParseJson(*bytes);
  if (!doc) return {};
  auto top = TopObject(*doc, "IAMTokenInfo");
  // A payload of JSON null is no error but gives a null pointer, which must be caught before **top
  // below.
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
        // Null skips the account without an error. Another kind is skipped too, but the reader
        // records it and the final check then empties the record.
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
        // A fraction such as 1.5 leaves secs at 0 and records an error, so the 0 stored below is
        // not returned.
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
  // Reading goes on after an error, so info may be partly filled here. It is all or nothing:
  // {"email":"e@x","exp":1.5} loses its e-mail too.
  if (!r.ok()) return {};
  return info;
}

}  // namespace vt::sdk::stratova::configuration::core_config
