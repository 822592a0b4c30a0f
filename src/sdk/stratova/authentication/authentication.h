#pragma once
// Clients of the cloud's two token services: IAM (whose access token
// authorises the VPC API and the resource manager) and the UAA of the Cloud
// Foundry environment. Each sends form POSTs through a REST client and reads
// the answer into a Token; the services' error bodies become AuthErrors.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/env.h"
#include "sdk/common/rest/client.h"

namespace vt::sdk::stratova::authentication {

// The environment variable that holds the IAM client secret of the client
// "sv". The secret is never part of the program; unset means empty.
inline constexpr const char* kIAMClientSecretEnv = "VANTOR_NG_IAM_CLIENT_SECRET";
std::string IAMClientSecret(const platform::Environment& env = platform::ProcessEnvironment());

struct Token {
  std::string AccessToken;
  std::string RefreshToken;
  std::string TokenType;
  // The Authorization text: token type, a blank and the access token, with
  // white space at both ends removed.
  std::string Text() const;
};

enum class AuthErrorKind {
  kInvalidToken,      // the service rejected the token (InvalidTokenError)
  kInvalidGrantType,  // UAA rejected the grant (InvalidGrantTypeError)
  kServer,            // any other error code of the service (ServerError)
  kRequest,           // the REST layer's error, unchanged
  kBadAnswer,         // a success answer that holds no usable token
};

struct AuthError {
  AuthErrorKind kind = AuthErrorKind::kRequest;
  std::string Description;
  int64_t StatusCode = 0;
  std::string ErrorCode;
  std::optional<common::rest::Error> request;  // for kRequest

  bool IsInvalidToken() const { return kind == AuthErrorKind::kInvalidToken; }
  // The message, translated for the three service errors.
  std::string Text() const;
};

// Why a token refresh failed, as the refresh's caller sees it: the text to
// show and, when the token service answered with one, its own error.
struct RefreshError {
  std::string message;
  std::optional<AuthError> auth;
  // The token service rejected the refresh token: the login has expired.
  bool IsInvalidToken() const { return auth && auth->IsInvalidToken(); }
};

// The refresh's failure for the token service's error.
RefreshError RefreshFailure(AuthError e);

AuthError NewInvalidTokenError(std::string description);
AuthError NewInvalidGrantTypeError(std::string description);
AuthError NewServerError(int64_t status_code, std::string error_code, std::string description);
AuthError NewBadAnswerError(std::string description);

using TokenResult = std::expected<Token, AuthError>;

struct IAMConfig {
  std::string TokenEndpoint;  // the full URL of the IAM token endpoint
};

struct UAAConfig {
  std::string UAAEndpoint;  // the UAA base URL; paths are appended directly
};

class IAMAuthRepository {
 public:
  IAMAuthRepository(IAMConfig config, common::rest::Client client, std::string client_secret)
      : config_(std::move(config)),
        client_(std::move(client)),
        client_secret_(std::move(client_secret)) {}

  TokenResult AuthenticatePassword(const std::string& username, const std::string& password) const;
  TokenResult AuthenticateAPIKey(const std::string& api_key) const;
  TokenResult AuthenticateSSO(const std::string& passcode) const;
  // The answer is checked before anyone stores it: one without an access
  // token, with a token that is not printable text, or that is no JSON at
  // all is a kBadAnswer error worded for a user. A missing refresh token
  // stays empty: the caller keeps the one it has.
  TokenResult RefreshToken(const std::string& refresh_token) const;
  // The account identifiers are those of the token's accounts record.
  TokenResult RefreshTokenToLinkAccounts(const std::string& refresh_token,
                                         const std::string& account_id,
                                         const std::string& tlk_account_id) const;
  TokenResult GetUAAToken(const std::string& iam_access_token) const;
  // The IAM token and the UAA token from one refresh. The request carries
  // grant_type and refresh_token only (no account fields).
  std::expected<std::pair<Token, Token>, AuthError> RefreshTokenToLinkAccountsAndGetUAAToken(
      const std::string& refresh_token, const std::string& account_id,
      const std::string& tlk_account_id) const;

 private:
  struct Answer {
    std::string AccessToken, RefreshToken, UAAAccessToken, UAARefreshToken, TokenType;
  };
  std::expected<Answer, AuthError> GetToken(bool iam, bool uaa, const std::string& grant_type,
                                            const std::map<std::string, std::string>& data) const;
  TokenResult GetIAMToken(const std::string& grant_type,
                          const std::map<std::string, std::string>& data) const;

  IAMConfig config_;
  common::rest::Client client_;
  std::string client_secret_;
};

// The IAM repository with the client secret from the environment.
IAMAuthRepository NewIAMAuthRepository(
    IAMConfig config, common::rest::Client client,
    const platform::Environment& env = platform::ProcessEnvironment());

class UAARepository {
 public:
  UAARepository(UAAConfig config, common::rest::Client client)
      : config_(std::move(config)), client_(std::move(client)) {}

  TokenResult AuthenticatePassword(const std::string& username, const std::string& password) const;
  TokenResult AuthenticatePasswordAndConnectIAM(const std::string& username,
                                                const std::string& password,
                                                const std::string& iam_token) const;
  TokenResult AuthenticateSSO(const std::string& passcode) const;
  TokenResult AuthenticateSSOAndConnectIAM(const std::string& passcode,
                                           const std::string& iam_token) const;
  TokenResult AuthenticateAPIKey(const std::string& api_key) const;
  TokenResult AuthenticateWithIAMToken(const std::string& iam_token) const;
  TokenResult RefreshToken(const std::string& refresh_token) const;
  // Ends the connection between the UAA token and IAM.
  std::optional<AuthError> DisconnectIAM(const std::string& authorization) const;

 private:
  TokenResult GetToken(const std::map<std::string, std::string>& fields) const;
  TokenResult GetTokenAndConnectIAM(std::map<std::string, std::string> fields,
                                    const std::string& iam_token) const;
  std::optional<AuthError> SendRequest(common::rest::Request& request,
                                       const common::rest::Target& target) const;

  UAAConfig config_;
  common::rest::Client client_;
};

UAARepository NewUAARepository(UAAConfig config, common::rest::Client client);

// Standard Base64 with padding.
std::string Base64Encode(std::string_view data);

}  // namespace vt::sdk::stratova::authentication
