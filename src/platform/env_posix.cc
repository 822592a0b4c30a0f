#include <cstdlib>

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
};

}  // namespace

Environment& ProcessEnvironment() {
  static PosixEnvironment env;
  return env;
}

}  // namespace vt::platform
