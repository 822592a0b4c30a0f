#pragma once
// Fixtures shared by the tests of this directory: tokens with chosen
// claims and a host configuration over an in-memory file system.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/fake_file_system.h"
#include "sdk/stratova/configuration/core_config/repository.h"

namespace vt::sdk::stratova::configuration::core_config::testing {

inline constexpr const char* kMainPath = "/home/u/.stratova/config.json";
inline constexpr const char* kCFPath = "/home/u/.stratova/.cf/config.json";

inline std::string Base64(std::string_view in, bool url_safe) {
  const char* alphabet = url_safe
                             ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
                             : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  auto byte = [&](size_t k) -> unsigned {
    return k < in.size() ? static_cast<unsigned char>(in[k]) : 0u;
  };
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    const unsigned n = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    const size_t chars = std::min<size_t>(in.size() - i, 3) + 1;
    for (size_t k = 0; k < 4; ++k) {
      if (k < chars) {
        out.push_back(alphabet[(n >> (18 - 6 * k)) & 63]);
      } else if (!url_safe) {
        out.push_back('=');
      }
    }
  }
  return out;
}

// "header.<claims>.signature" with the claims JSON in base64.
inline std::string Token(std::string_view claims_json, bool url_safe = false) {
  return "eyJhbGciOiJIUzI1NiJ9." + Base64(claims_json, url_safe) + ".c2lnbmF0dXJl";
}

// Host configurations over `fs`; Errors lists what their stores kept.
struct Host {
  platform::FakeFileSystem fs;
  std::vector<std::shared_ptr<ReadWriter>> made;

  std::shared_ptr<ReadWriter> New() {
    made.push_back(NewCoreConfigFromPath(kCFPath, kMainPath, fs));
    return made.back();
  }
  // Every failure of every configuration made, in the order they were made.
  std::vector<std::string> Errors() const {
    std::vector<std::string> texts;
    for (const auto& config : made)
      for (const auto& e : config->Faults()) texts.push_back(e.message);
    return texts;
  }
  std::string File(const char* path) const {
    const std::string* d = fs.Data(path);
    return d ? *d : "<missing>";
  }
};

}  // namespace vt::sdk::stratova::configuration::core_config::testing
