#pragma once
// The claims of the host's login tokens. A token is three or more parts
// joined by ".", the second a base64 text of a JSON object of claims. Only
// claims are read: no signature, expiry or issuer is checked, and whatever
// cannot be decoded gives the empty record.

#include <chrono>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace vt::sdk::stratova::configuration::core_config {

struct AccountsInfo {
  std::string AccountID;     // bss
  std::string TLKAccountID;  // tlk
};

struct IAMTokenInfo {
  std::string IAMID;                   // iam_id
  std::string ID;                      // id
  std::string RealmID;                 // realmid
  std::string Identifier;              // identifier
  std::string Firstname;               // given_name
  std::string Lastname;                // family_name
  std::string Fullname;                // name
  std::string UserEmail;               // email
  AccountsInfo Accounts;               // account
  std::string Subject;                 // sub
  std::string SubjectType;             // sub_type
  std::chrono::sys_seconds Expiray{};  // exp, whole seconds since 1970
  std::string Issuer;                  // iss
  std::string GrantType;               // grant_type
  std::string Scope;                   // scope
};

// The token's claims; the empty record when it has fewer than three parts
// or its payload does not decode. A token type and a blank in front of the
// first part change nothing.
IAMTokenInfo NewIAMTokenInfo(std::string_view token);

// The JSON bytes of the token's claims part; empty bytes (and no error) for
// a token of fewer than three parts.
platform::Result<std::string> decodeAccessToken(std::string_view token);

// Base64 with the padding that tokens leave out restored. Both the standard
// alphabet (+ /) and the URL-safe one (- _) that token issuers use are read.
platform::Result<std::string> base64Decode(std::string_view text);
std::string restorePadding(std::string_view text);

}  // namespace vt::sdk::stratova::configuration::core_config
