/*
 * Renews the stored login inside the callback of RenewIAMTokens, which returns the tokens to save,
 * or nullopt to save none. The callback cannot return an error, so it leaves its outcome in
 * captured locals: `text` on success, `refused` for IAM's error. A failed save is reported before
 * either is read.
 */
#include "sdk/stratova/authentication/stored_login.h"

namespace vt::sdk::stratova::authentication {

namespace cc = configuration::core_config;

std::expected<std::string, RefreshError> RenewStoredIAMToken(cc::ReadWriter& config,
                                                             const IAMAuthRepository& repo,
                                                             const std::string& sent_token) {
  std::optional<AuthError> refused;
  std::string sent_refresh;
  std::string text;
  auto saved =
      config.RenewIAMTokens([&](const cc::IAMTokens& stored) -> std::optional<cc::IAMTokens> {
        // With "A" sent and "B" stored, B is the answer; an empty stored token leads to a refresh.
        if (!stored.token.empty() && stored.token != sent_token) {
          text = stored.token;
          return std::nullopt;
        }
        sent_refresh = stored.refresh_token;
        auto token = repo.RefreshToken(stored.refresh_token);
        if (!token) {
          refused = std::move(token.error());
          return std::nullopt;
        }
        text = token->Text();
        return cc::IAMTokens{
            text, token->RefreshToken.empty() ? stored.refresh_token : token->RefreshToken};
      });
  if (!saved) return std::unexpected(RefreshError{saved.error().message, std::nullopt});
  if (!refused) return text;

  if (refused->IsInvalidToken()) {
    // Programs that do not take the lock (the host among them) may have
    // stored a new login while IAM was asked.
    std::string theirs;
    auto looked =
        config.RenewIAMTokens([&](const cc::IAMTokens& stored) -> std::optional<cc::IAMTokens> {
          // Compares refresh tokens, since the one just refused must not count as a new login.
          if (!stored.token.empty() && stored.refresh_token != sent_refresh) theirs = stored.token;
          return std::nullopt;
        });
    if (looked && !theirs.empty()) return theirs;
  }
  return std::unexpected(RefreshFailure(std::move(*refused)));
}

}  // namespace vt::sdk::stratova::authentication
