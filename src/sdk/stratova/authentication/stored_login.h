#pragma once
// The renewal of the login that the host configuration stores. The file is
// shared with the host, other plug-ins and other runs of this one, so the
// renewal happens under the file's lock: the file is read as it is then,
// IAM is asked only when the file can be saved afterwards, and both new
// tokens are stored in one save right after the answer, onto the file as
// it is then. A login made meanwhile by a writer that takes no lock (the
// host) keeps the file: the run finishes on the tokens it was just given.

#include <expected>
#include <optional>
#include <string>

#include "sdk/stratova/authentication/authentication.h"
#include "sdk/stratova/configuration/core_config/repository.h"

namespace vt::sdk::stratova::authentication {

// Answers the Authorization text to go on with. `sent_token` is the one the
// caller used: when the file holds another one for the same account, a
// second run renewed the login meanwhile and its token serves without
// asking IAM. An answer without a refresh token keeps the stored one. A
// refused refresh token makes it look at the file once more, for tokens
// another program stored for the same account.
// A configuration that cannot be locked, read or saved fails with its own
// text (IAM was not asked or its answer was not stored); the configuration
// keeps that failure too (Faults).
std::expected<std::string, RefreshError> RenewStoredIAMToken(
    configuration::core_config::ReadWriter& config, const IAMAuthRepository& repo,
    const std::string& sent_token);

}  // namespace vt::sdk::stratova::authentication
