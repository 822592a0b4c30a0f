/*
 * Front door of the simulated VPC API: a request must carry a valid version date before the router
 * sees it, and whatever the router cannot place becomes an error response. The routes are
 * registered once, in the constructor, so Handle only dispatches. Separately, an RSA public key in
 * its one-line text form is checked and reduced to its bit length and fingerprint.
 */
#include "vpc_api.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <openssl/evp.h>

#include "vpc_support.h"

namespace vt::sim {

std::optional<KeyFacts> InspectPublicKey(std::string_view text) {
  // "ssh-rsa BASE64 [comment]", with blanks or a final line break around it.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  constexpr std::string_view kPrefix = "ssh-rsa ";
  if (text.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  text.remove_prefix(kPrefix.size());
  const auto blank = text.find(' ');
  const auto encoded = text.substr(0, blank);
  const auto blob = Base64Decode(encoded);
  if (!blob) return std::nullopt;

  std::size_t pos = 0;
  // Reads one field: a four-byte length, highest byte first, then that many bytes. Comparing with
  // what remains, instead of adding to `pos`, keeps a huge length from overflowing.
  auto field = [&](std::string& out) {
    if (blob->size() - pos < 4) return false;
    std::uint32_t len = 0;
    for (int i = 0; i < 4; ++i) len = (len << 8) | static_cast<unsigned char>((*blob)[pos++]);
    if (blob->size() - pos < len) return false;
    out = blob->substr(pos, len);
    pos += len;
    return true;
  };
  std::string type, exponent, modulus;
  if (!field(type) || type != "ssh-rsa" || !field(exponent) || !field(modulus)) return std::nullopt;
  // Bytes left after the third field make the key invalid.
  if (pos != blob->size() || exponent.empty() || modulus.empty()) return std::nullopt;
  // A modulus whose top bit is set carries a leading zero byte as its sign. A 2048-bit key thus
  // has 257 bytes, of which 256 count.
  std::size_t skip = 0;
  while (skip < modulus.size() && modulus[skip] == '\0') ++skip;
  if (skip == modulus.size()) return std::nullopt;
  int bits = static_cast<int>((modulus.size() - skip) * 8);
  // Takes off one bit for each leading zero bit of the first byte: 0x01 costs seven. The byte is
  // not zero here, so the loop ends.
  for (unsigned first = static_cast<unsigned char>(modulus[skip]); (first & 0x80U) == 0;
       first <<= 1) {
    --bits;
  }

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_len = 0;
  // Hashes the whole decoded blob, not just the modulus, and drops the Base64 padding below, as
  // OpenSSH prints it: 32 bytes give 43 characters.
  if (EVP_Digest(blob->data(), blob->size(), digest, &digest_len, EVP_sha256(), nullptr) != 1) {
    return std::nullopt;
  }
  auto fingerprint =
      Base64Encode(std::string_view(reinterpret_cast<const char*>(digest), digest_len));
  while (!fingerprint.empty() && fingerprint.back() == '=') fingerprint.pop_back();
  return KeyFacts{bits, "SHA256:" + fingerprint};
}

VpcApi::VpcApi(State& state) : s_(state) {
  AddComputeRoutes();
  AddGeographyRoutes();
  AddNetworkRoutes();
  AddRuleRoutes();
}

// Each failure draws an identifier from the state's source, so an error shifts the ones handed out
// after it.
Response VpcApi::Fail(int status, std::string_view code, std::string_view message,
                      std::string_view target_name, std::string_view target_type) {
  std::string more_info;
  if (status == 404) more_info = "https://cloud.quenor.example/docs/vpc/errors#not_found";
  return Response::FromJson(
      status, ApiError(code, message, s_.ids.Uuid(), target_name, target_type, more_info));
}

Response VpcApi::Handle(const Request& request, std::span<const std::string> segments) {
  // Comes before routing, so an unknown path without a version gets 400, not 404.
  const auto version = FirstValue(request.query, "version");
  if (!version || version->empty()) {
    return Fail(400, "missing_version", "The version query parameter is required.", "version",
                "parameter");
  }
  if (!IsApiDate(*version)) {
    return Fail(400, "invalid_version",
                "The version query parameter must be a date of the form YYYY-MM-DD.", "version",
                "parameter");
  }
  Response response;
  switch (router_.Dispatch(request, segments, response)) {
    case Router::Outcome::kHandled: return response;
    case Router::Outcome::kWrongMethod:
      return Fail(405, "method_not_allowed", "The method is not allowed for this resource.");
    case Router::Outcome::kNoPath: break;
  }
  return Fail(404, "not_found", "The requested resource path does not exist.");
}

}  // namespace vt::sim
