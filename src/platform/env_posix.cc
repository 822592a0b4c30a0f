/*
 * Answers environment lookups from the C library and the home directory from the user database,
 * through one object shared by the whole process. Results are copied into strings, so they outlive
 * the library's storage.
 */
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/env.h"

namespace vt::platform {
namespace {

class PosixEnvironment final : public Environment {
 public:
  std::optional<std::string> Get(const std::string& name) const override {
    const char* v = std::getenv(name.c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  }
  void Set(const std::string& name, const std::string& value) override {
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  std::optional<std::string> AccountHomeDir() const override {
    // sysconf gives -1 when there is no fixed limit; 4096 bytes is then the first try.
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 4096);
    for (;;) {
      struct passwd entry {};
      struct passwd* found = nullptr;
      const int rc = ::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found);
      // A record that does not fit is retried larger, up to a size no
      // user database entry reaches.
      if (rc == ERANGE && buf.size() < (size_t{1} << 20)) {
        // From 4096 bytes, eight doublings reach 1 MiB; ERANGE at that size ends in nullopt below.
        buf.resize(buf.size() * 2);
        continue;
      }
      // A user without a record gives rc 0 and a null `found`.
      if (rc != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return std::nullopt;
      return std::string(found->pw_dir);
    }
  }
};

}  // namespace

Environment& ProcessEnvironment() {
  static PosixEnvironment env;
  return env;
}

}  // namespace vt::platform
