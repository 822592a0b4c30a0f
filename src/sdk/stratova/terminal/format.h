#pragma once
// Printf-style filling of a format with values, for the few formatted
// outputs of the runtime (the UI's Say with arguments, the trace logger's
// Printf, the output functions' Logf).
//
// Directives: %v (the value's default form), %s, %d, %f, %q and %%, with the
// flags "-" and "0", a width and a precision (%.8s keeps at most eight
// characters, %.0f rounds to a whole number). A directive without a value
// gives "%!s(MISSING)"; values left over are listed as "%!(EXTRA ...)"; a
// directive that does not suit its value gives "%!d(string=text)".

#include <cstdint>
#include <concepts>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vt::sdk::stratova::terminal {

class FormatArg {
 public:
  using Value = std::variant<std::string, int64_t, uint64_t, double, bool>;

  FormatArg(std::string_view s) : v_(std::string(s)) {}
  FormatArg(const std::string& s) : v_(s) {}
  FormatArg(std::string&& s) : v_(std::move(s)) {}
  FormatArg(const char* s) : v_(std::string(s)) {}
  FormatArg(bool b) : v_(b) {}
  FormatArg(double d) : v_(d) {}
  template <std::signed_integral I>
  FormatArg(I i) : v_(static_cast<int64_t>(i)) {}
  template <std::unsigned_integral U>
  requires(!std::same_as<U, bool>) FormatArg(U u) : v_(static_cast<uint64_t>(u)) {}

  const Value& value() const { return v_; }
  bool IsText() const { return std::holds_alternative<std::string>(v_); }

 private:
  Value v_;
};

using FormatArgs = std::vector<FormatArg>;

// The value's default form: a text as it is, a number in decimal (the
// shortest form that reads back for a fraction), true or false.
std::string DefaultForm(const FormatArg& arg);

std::string Sprintf(std::string_view format, const FormatArgs& args);

}  // namespace vt::sdk::stratova::terminal
