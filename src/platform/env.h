#pragma once
// Environment variables, behind a seam so tests run with a fake environment.

#include <map>
#include <optional>
#include <string>

namespace vt::platform {

class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's value; nullopt when it is not set at all.
  virtual std::optional<std::string> Get(const std::string& name) const = 0;
  virtual void Set(const std::string& name, const std::string& value) = 0;
  // The home directory of the account the process runs as, from the
  // system's user database (an absolute path); nullopt where there is none
  // or the system keeps no such record.
  virtual std::optional<std::string> AccountHomeDir() const { return std::nullopt; }
};

// The process environment.
Environment& ProcessEnvironment();

// An in-memory environment for tests.
class FakeEnvironment final : public Environment {
 public:
  FakeEnvironment() = default;
  explicit FakeEnvironment(std::map<std::string, std::string> vars) : vars_(std::move(vars)) {}
  std::optional<std::string> Get(const std::string& name) const override {
    auto it = vars_.find(name);
    if (it == vars_.end()) return std::nullopt;
    return it->second;
  }
  void Set(const std::string& name, const std::string& value) override { vars_[name] = value; }
  std::optional<std::string> AccountHomeDir() const override { return account_home; }

  std::optional<std::string> account_home;

 private:
  std::map<std::string, std::string> vars_;
};

}  // namespace vt::platform
