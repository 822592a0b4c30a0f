/*
 * Obtains, refreshes and disconnects tokens by posting form requests to two token services, IAM
 * and UAA. The public methods of each repository mostly choose a grant type and its fields, then
 * go through one shared GetToken that adds the client's Basic authorization and reads the JSON
 * answer into text fields. When a request fails, the raw error body is parsed again to find the
 * service's own error code; without one, the transport error is passed on whole. Failures are
 * returned as AuthError values, whose Text gives the message to show. IAM's RefreshToken alone
 * also inspects the content of a successful answer.
 */
#include "sdk/stratova/authentication/authentication.h"

#include <algorithm>

#include "platform/text.h"
#include "sdk/i18n/i18n.h"

namespace vt::sdk::stratova::authentication {
namespace {

namespace rest = common::rest;

constexpr const char* kIAMClientID = "sv";
constexpr const char* kUAAClientID = "cf";
// Compared exactly with the errorCode of an IAM error body; a match becomes an invalid-token error
// instead of a general server error.
constexpr const char* kInvalidTokenCode = "SVNIM0407E";

using Members = std::initializer_list<std::pair<std::string_view, std::string*>>;

// Fills text fields from a JSON object the way the services' records are
// read: keys matched without regard to case, the last matching member
// wins, null leaves a field as it is, other members are ignored. A document
// that is null fills nothing.
std::optional<std::string> ReadTextMembers(const nlohmann::ordered_json& doc, Members members) {
  // The result is the fault, so nullopt means success. Fields filled before a fault is met keep
  // their new values.
  if (doc.is_null()) return std::nullopt;
  if (!doc.is_object())
    return "cannot read a JSON " + std::string(doc.type_name()) + " as an object";
  // Members are visited in document order and each match overwrites the field, so
  // {"Token_Type":"a","token_type":"b"} leaves "b".
  for (const auto& [key, value] : doc.items()) {
    for (const auto& [name, field] : members) {
      if (!platform::EqualFoldAscii(key, name)) continue;
      // Leaves only the inner loop; reading goes on with the next member of the document.
      if (value.is_null()) break;
      // A number, list or object under a wanted name fails the whole reading, while the same value
      // under an unknown name never gets here.
      if (!value.is_string())
        return "cannot read the JSON " + std::string(value.type_name()) + " of \"" + key +
               "\" as text";
      *field = value.get<std::string>();
      break;
    }
  }
  return std::nullopt;
}

// The raw body of an error answer read as one strict JSON document.
std::optional<nlohmann::ordered_json> ParseStrict(const std::string& body) {
  if (body.find('\0') != std::string::npos) return std::nullopt;  // the parser would stop there
  // With exceptions off, a syntax error gives a discarded value. Text after the first JSON value
  // is a syntax error too.
  auto doc = nlohmann::ordered_json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return std::nullopt;
  return doc;
}

// The whole transport error is kept, not just its message, because RefreshToken later decides by
// its kind.
AuthError FromRest(rest::Error e) {
  AuthError out;
  out.kind = AuthErrorKind::kRequest;
  out.request = std::move(e);
  return out;
}

// Tokens travel in header values and in the configuration file; a control
// character (CR, LF, NUL, ...) or a blank in one would break every later
// request, or the file, locally.
bool IsTokenText(std::string_view s) {
  // Bytes from 0x80 up fail whether char is signed or not: as negative values they are not above
  // the blank, as positive ones not below 0x7f. An empty text passes, so a caller that needs a
  // value must test for that itself.
  return std::all_of(s.begin(), s.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

// The id and secret are joined by a colon before encoding: "a" and "b" become "a:b" and then
// "Basic YTpi". The id must hold no colon, since the receiver splits the pair at the first one.
std::string BasicAuthorization(std::string_view id, std::string_view secret) {
  std::string pair(id);
  pair.push_back(':');
  pair.append(secret);
  return "Basic " + Base64Encode(pair);
}

}  // namespace

std::string IAMClientSecret(const platform::Environment& env) {
  // An unset variable gives an empty secret, not an error.
  return env.Get(kIAMClientSecretEnv).value_or("");
}

std::string Base64Encode(std::string_view data) { return platform::Base64Encode(data); }

std::string Token::Text() const {
  // Trimming removes the joining blank when one side is empty: without a type, the access token
  // "abc" gives "abc", not " abc".
  const std::string t = TokenType + " " + AccessToken;
  return std::string(platform::TrimSpace(t));
}

// Only the fixed wording is translated; the description is inserted as it was received or built. A
// request error shows the transport's message, or nothing if no request error is stored.
std::string AuthError::Text() const {
  switch (kind) {
    case AuthErrorKind::kInvalidToken: return i18n::T("Invalid token: ") + Description;
    case AuthErrorKind::kInvalidGrantType: return i18n::T("Invalid grant type: ") + Description;
    case AuthErrorKind::kServer:
      return i18n::T(
          "Remote server error. Status code: {{.StatusCode}}, error code: {{.ErrorCode}}, message: "
          "{{.Message}}",
          {{"StatusCode", std::to_string(StatusCode)},
           {"ErrorCode", ErrorCode},
           {"Message", Description}});
    case AuthErrorKind::kRequest: return request ? request->message : std::string();
    case AuthErrorKind::kBadAnswer: return Description;
  }
  return {};
}

RefreshError RefreshFailure(AuthError e) {
  RefreshError r;
  // The message must be made before the next line moves e away.
  r.message = e.Text();
  r.auth = std::move(e);
  return r;
}

AuthError NewInvalidTokenError(std::string description) {
  AuthError e;
  e.kind = AuthErrorKind::kInvalidToken;
  e.Description = std::move(description);
  return e;
}

AuthError NewInvalidGrantTypeError(std::string description) {
  AuthError e;
  e.kind = AuthErrorKind::kInvalidGrantType;
  e.Description = std::move(description);
  return e;
}

// The status code is stored beside the service's own error code because Text prints both.
AuthError NewServerError(int64_t status_code, std::string error_code, std::string description) {
  AuthError e;
  e.kind = AuthErrorKind::kServer;
  e.StatusCode = status_code;
  e.ErrorCode = std::move(error_code);
  e.Description = std::move(description);
  return e;
}

AuthError NewBadAnswerError(std::string description) {
  AuthError e;
  e.kind = AuthErrorKind::kBadAnswer;
  e.Description = std::move(description);
  return e;
}

// ---- IAM ----

std::expected<IAMAuthRepository::Answer, AuthError> IAMAuthRepository::GetToken(
    bool iam, bool uaa, const std::string& grant_type,
    const std::map<std::string, std::string>& data) const {
  // Shared by all IAM calls: iam and uaa select which kinds of token are asked for, and data
  // carries the fields that belong to the grant type. Every token the service returns is gathered
  // in one Answer, from which the callers pick their part.
  rest::Request req = rest::PostRequest(config_.TokenEndpoint);
  req.Set("Authorization", BasicAuthorization(kIAMClientID, client_secret_));
  std::string response_type;
  if (iam) response_type = "cloud_iam";
  // Both flags give "cloud_iam,uaa", uaa alone gives "uaa". The callers here set at least one of
  // them.
  if (uaa) response_type += response_type.empty() ? "uaa" : ",uaa";
  req.Field("response_type", response_type);
  if (uaa) {
    req.Field("uaa_client_id", kUAAClientID);
    req.Field("uaa_client_secret", "");
  }
  req.Field("grant_type", grant_type);
  for (const auto& [k, v] : data) req.Field(k, v);

  Answer answer;
  // The reader writes into answer through a reference, so answer has to outlive the request made
  // with this target.
  const auto target = rest::Target::Json([&answer](const nlohmann::ordered_json& doc) {
    return ReadTextMembers(doc, {{"access_token", &answer.AccessToken},
                                 {"refresh_token", &answer.RefreshToken},
                                 {"uaa_token", &answer.UAAAccessToken},
                                 {"uaa_refresh_token", &answer.UAARefreshToken},
                                 {"token_type", &answer.TokenType}});
  });
  rest::Outcome out = client_.Do(req, target);
  // Success means only that the answer was read. A member the service left out stays an empty
  // string, and it is up to the caller to notice.
  if (!out.error) return answer;

  rest::Error& err = *out.error;
  if (err.kind == rest::ErrorKind::kErrorResponse && err.response) {
    if (auto doc = ParseStrict(err.response->Message)) {
      std::string code, message, details;
      // ReadTextMembers returns nothing on success, hence the negation. A body without an error
      // code, or with one that is not text, is no service error and falls through to the transport
      // error at the end.
      if (!ReadTextMembers(
              *doc,
              {{"errorCode", &code}, {"errorMessage", &message}, {"errorDetails", &details}}) &&
          !code.empty()) {
        // The details win over the message when both are present. With code "X", message "m" and
        // details "d" on status 400, the result is a server error with 400, "X" and "d".
        std::string description = details.empty() ? message : details;
        if (code == kInvalidTokenCode)
          return std::unexpected(NewInvalidTokenError(std::move(description)));
        return std::unexpected(
            NewServerError(err.response->StatusCode, code, std::move(description)));
      }
    }
  }
  // err is still whole here, as the steps above only read from it.
  return std::unexpected(FromRest(std::move(err)));
}

TokenResult IAMAuthRepository::GetIAMToken(const std::string& grant_type,
                                           const std::map<std::string, std::string>& data) const {
  auto a = GetToken(true, false, grant_type, data);
  if (!a) return std::unexpected(std::move(a.error()));
  // The members are filled by position: access token, refresh token, type. All three are strings,
  // so a swapped order would still compile.
  return Token{a->AccessToken, a->RefreshToken, a->TokenType};
}

TokenResult IAMAuthRepository::AuthenticatePassword(const std::string& username,
                                                    const std::string& password) const {
  return GetIAMToken("password", {{"username", username}, {"password", password}});
}

TokenResult IAMAuthRepository::AuthenticateAPIKey(const std::string& api_key) const {
  return GetIAMToken("urn:quenor:params:oauth:grant-type:apikey", {{"apikey", api_key}});
}

TokenResult IAMAuthRepository::AuthenticateSSO(const std::string& passcode) const {
  return GetIAMToken("urn:quenor:params:oauth:grant-type:passcode", {{"passcode", passcode}});
}

TokenResult IAMAuthRepository::RefreshToken(const std::string& refresh_token) const {
  // Stricter than the other grants: an answer that cannot be used becomes a bad-answer error here,
  // so that callers do not take over a broken token.
  auto token = GetIAMToken("refresh_token", {{"refresh_token", refresh_token}});
  if (!token) {
    const auto& why = token.error().request;
    // request is set for errors made by FromRest. An undecodable or empty body is reworded; other
    // failures go back unchanged, so an invalid-token error keeps its kind.
    if (why &&
        (why->kind == rest::ErrorKind::kDecode || why->kind == rest::ErrorKind::kEmptyBody)) {
      return std::unexpected(NewBadAnswerError("the token service's answer could not be read"));
    }
    return token;
  }
  // Has to be tested separately, because IsTokenText accepts an empty text. An empty refresh token
  // or type is let through.
  if (token->AccessToken.empty()) {
    return std::unexpected(NewBadAnswerError("the token service answered without an access token"));
  }
  if (!IsTokenText(token->AccessToken) || !IsTokenText(token->RefreshToken) ||
      !IsTokenText(token->TokenType)) {
    return std::unexpected(
        NewBadAnswerError("the token service answered with a token that holds invalid characters"));
  }
  return token;
}

TokenResult IAMAuthRepository::RefreshTokenToLinkAccounts(const std::string& refresh_token,
                                                          const std::string& account_id,
                                                          const std::string& tlk_account_id) const {
  // An ordinary refresh with two more fields naming the accounts to link; it asks for an IAM token
  // only.
  return GetIAMToken("refresh_token", {{"refresh_token", refresh_token},
                                       {"bss_account", account_id},
                                       {"tlk_account", tlk_account_id}});
}

TokenResult IAMAuthRepository::GetUAAToken(const std::string& iam_access_token) const {
  // Trades an IAM access token for a UAA one. The UAA tokens arrive in members of their own, so
  // AccessToken and RefreshToken of the answer are not used.
  auto a = GetToken(false, true, "urn:quenor:params:oauth:grant-type:derive",
                    {{"access_token", iam_access_token}});
  if (!a) return std::unexpected(std::move(a.error()));
  return Token{a->UAAAccessToken, a->UAARefreshToken, a->TokenType};
}

std::expected<std::pair<Token, Token>, AuthError>
IAMAuthRepository::RefreshTokenToLinkAccountsAndGetUAAToken(const std::string& refresh_token,
                                                            const std::string&,
                                                            const std::string&) const {
  auto a = GetToken(true, true, "refresh_token", {{"refresh_token", refresh_token}});
  if (!a) return std::unexpected(std::move(a.error()));
  // One request yields both tokens. The answer has a single token_type, which both of them share.
  return std::pair{Token{a->AccessToken, a->RefreshToken, a->TokenType},
                   Token{a->UAAAccessToken, a->UAARefreshToken, a->TokenType}};
}

IAMAuthRepository NewIAMAuthRepository(IAMConfig config, common::rest::Client client,
                                       const platform::Environment& env) {
  // The environment is read here, when the repository is made, and not again for each request.
  return IAMAuthRepository(std::move(config), std::move(client), IAMClientSecret(env));
}

// ---- UAA ----

std::optional<AuthError> UAARepository::SendRequest(rest::Request& request,
                                                    const rest::Target& target) const {
  // Sends the request and sorts its failure; nullopt means success, with the answer already
  // delivered through target.
  rest::Outcome out = client_.Do(request, target);
  if (!out.error) return std::nullopt;
  rest::Error& err = *out.error;
  if (err.kind == rest::ErrorKind::kErrorResponse && err.response) {
    if (auto doc = ParseStrict(err.response->Message)) {
      std::string code, description;
      // UAA names its members differently from IAM, but the rule is the same: only a readable body
      // with a non-empty code counts as the service's error. For instance,
      // {"error":"x","error_description":"d"} on status 401 gives a server error with 401, "x" and
      // "d".
      if (!ReadTextMembers(*doc, {{"error", &code}, {"error_description", &description}}) &&
          !code.empty()) {
        if (code == "invalid-token") return NewInvalidTokenError(std::move(description));
        if (code == "invalid_grant") return NewInvalidGrantTypeError(std::move(description));
        return NewServerError(err.response->StatusCode, code, std::move(description));
      }
    }
  }
  return FromRest(std::move(err));
}

// Shared by all UAA token calls; fields holds the grant type and what goes with it.
TokenResult UAARepository::GetToken(const std::map<std::string, std::string>& fields) const {
  rest::Request req = rest::PostRequest(config_.UAAEndpoint + "/oauth/token");
  req.Set("Authorization", BasicAuthorization(kUAAClientID, ""));
  req.Field("scope", "");
  for (const auto& [k, v] : fields) req.Field(k, v);
  // Filled by the reader during SendRequest, so it has to be declared before the target and stay
  // alive until the call returns.
  Token t;
  const auto target = rest::Target::Json([&t](const nlohmann::ordered_json& doc) {
    return ReadTextMembers(doc, {{"access_token", &t.AccessToken},
                                 {"token_type", &t.TokenType},
                                 {"refresh_token", &t.RefreshToken}});
  });
  if (auto err = SendRequest(req, target)) return std::unexpected(std::move(*err));
  return t;
}

TokenResult UAARepository::GetTokenAndConnectIAM(std::map<std::string, std::string> fields,
                                                 const std::string& iam_token) const {
  // fields is taken by value, so the added entry stays out of the caller's map; an entry already
  // under that key would be replaced.
  fields["connect_to_iam_token"] = iam_token;
  return GetToken(fields);
}

TokenResult UAARepository::AuthenticatePassword(const std::string& username,
                                                const std::string& password) const {
  return GetToken({{"grant_type", "password"}, {"username", username}, {"password", password}});
}

TokenResult UAARepository::AuthenticatePasswordAndConnectIAM(const std::string& username,
                                                             const std::string& password,
                                                             const std::string& iam_token) const {
  return GetTokenAndConnectIAM(
      {{"grant_type", "password"}, {"username", username}, {"password", password}}, iam_token);
}

TokenResult UAARepository::AuthenticateSSO(const std::string& passcode) const {
  // A passcode login also uses the password grant, with the passcode field in place of a username
  // and password.
  return GetToken({{"grant_type", "password"}, {"passcode", passcode}});
}

TokenResult UAARepository::AuthenticateSSOAndConnectIAM(const std::string& passcode,
                                                        const std::string& iam_token) const {
  return GetTokenAndConnectIAM({{"grant_type", "password"}, {"passcode", passcode}}, iam_token);
}

TokenResult UAARepository::AuthenticateAPIKey(const std::string& api_key) const {
  // The API key travels as the password of the fixed username "apikey", so this too is a password
  // grant.
  return GetToken({{"grant_type", "password"}, {"username", "apikey"}, {"password", api_key}});
}

TokenResult UAARepository::AuthenticateWithIAMToken(const std::string& iam_token) const {
  return GetToken({{"grant_type", "iam_token"}, {"iam_token", iam_token}});
}

TokenResult UAARepository::RefreshToken(const std::string& refresh_token) const {
  return GetToken({{"grant_type", "refresh_token"}, {"refresh_token", refresh_token}});
}

std::optional<AuthError> UAARepository::DisconnectIAM(const std::string& authorization) const {
  rest::Request req = rest::PostRequest(config_.UAAEndpoint + "/oauth/token/disconnect");
  // The caller supplies the complete header value, scheme included; no client id and secret are
  // sent as in GetToken.
  req.Set("Authorization", authorization);
  return SendRequest(req, rest::Target::None());
}

UAARepository NewUAARepository(UAAConfig config, common::rest::Client client) {
  return UAARepository(std::move(config), std::move(client));
}

}  // namespace vt::sdk::stratova::authentication
