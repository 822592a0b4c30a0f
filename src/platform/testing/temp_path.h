#pragma once
// A path under the system's temporary directory that does not exist yet,
// for tests that work on the real disk and remove what they made.

#include <filesystem>
#include <random>
#include <string>
#include <string_view>

namespace vt::platform::testing {

inline std::filesystem::path FreshTempPath(std::string_view prefix) {
  std::random_device rd;
  std::filesystem::path path;
  do {
    path = std::filesystem::temp_directory_path() / (std::string(prefix) + std::to_string(rd()));
  } while (std::filesystem::exists(path));
  return path;
}

}  // namespace vt::platform::testing
