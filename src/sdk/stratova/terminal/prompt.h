#pragma once
// One question put to the user: the question with a hint of the current
// value, one answer line read, checked and converted into the caller's
// variable, and the question asked again after a bad answer unless NoLoop
// says otherwise.

#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "sdk/stratova/terminal/streams.h"

namespace vt::sdk::stratova::terminal {

// The ways an answer can fail. The five input errors are told apart by
// kind; their texts are fixed English.
enum class PromptErrorKind {
  kEmpty,        // "input is empty"
  kNotANumber,   // "input is not a number"
  kNotAFloat,    // "input is not a floating point number"
  kNotABool,     // "input must be 'y', 'n', 'yes' or 'no'"
  kOutOfRange,   // "input is out of range"
  kRead,         // the answer could not be read (end of input included)
  kInvalid,      // refused by the caller's check
  kDestination,  // the destination does not suit the question
};

struct PromptError {
  PromptErrorKind kind;
  std::string message;
};

// The error of `kind` for the five input errors, with its fixed text.
PromptError InputError(PromptErrorKind kind);

// A check of the caller: the error text for an answer it refuses.
using ValidateFunc = std::function<std::optional<std::string>(std::string_view answer)>;

struct PromptOptions {
  bool Required = false;     // an empty answer is refused
  bool HideInput = false;    // read without echo from a terminal
  bool HideDefault = false;  // no hint of the current value
  bool NoLoop = false;       // a bad answer ends the question with its error
  vt::sdk::stratova::terminal::ValidateFunc ValidateFunc = nullptr;
};

template <class T>
concept PromptDestination = std::same_as<T, bool> || std::same_as<T, std::string> ||
    std::integral<T> || std::floating_point<T>;

class Prompt {
 public:
  Prompt(std::string message, std::vector<std::string> choices, PromptOptions options,
         Input& reader, Output& writer)
      : message_(std::move(message)),
        choices_(std::move(choices)),
        options_(std::move(options)),
        reader_(&reader),
        writer_(&writer) {}

  // Asks and stores the answer in `dest`, whose value beforehand is the
  // default. With choices the destination must be a text; the answer is
  // then the number of a choice and `dest` becomes that choice.
  template <PromptDestination T>
  std::expected<void, PromptError> Resolve(T& dest);

 private:
  // One-value destinations reduced to five kinds, with the range of the
  // caller's type.
  struct Value {
    enum Kind { kBool, kSigned, kUnsigned, kFloat, kText };
    Kind kind = kBool;
    bool b = false;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    std::string s;
    int64_t min_i = 0, max_i = 0;
    uint64_t max_u = 0;
    double max_d = 0;
  };

  std::expected<void, PromptError> ResolveSingle(Value& v);
  std::expected<void, PromptError> ResolveChoices(std::string& dest);
  std::expected<void, PromptError> Unsupported(std::string_view type) const;
  std::optional<PromptError> ResolveValue(std::string_view answer, Value& v) const;
  std::string SinglePrompt(const Value& v) const;
  std::string ChoicesPrompt(const std::string& current) const;
  std::expected<std::string, PromptError> Read(std::string_view question);
  platform::Result<std::string> ReadLine();

  std::string message_;
  std::vector<std::string> choices_;
  PromptOptions options_;
  Input* reader_;
  Output* writer_;
};

template <PromptDestination T>
std::expected<void, PromptError> Prompt::Resolve(T& dest) {
  if constexpr (std::same_as<T, std::string>) {
    if (!choices_.empty()) return ResolveChoices(dest);
    Value v;
    v.kind = Value::kText;
    v.s = dest;
    auto r = ResolveSingle(v);
    if (r) dest = std::move(v.s);
    return r;
  } else {
    if (!choices_.empty()) {
      if constexpr (std::same_as<T, bool>)
        return Unsupported("*bool");
      else if constexpr (std::floating_point<T>)
        return Unsupported(sizeof(T) == 4 ? "*float32" : "*float64");
      else
        return Unsupported(std::string(std::is_signed_v<T> ? "*int" : "*uint") +
                           std::to_string(8 * sizeof(T)));
    }
    Value v;
    if constexpr (std::same_as<T, bool>) {
      v.b = dest;
    } else if constexpr (std::floating_point<T>) {
      v.kind = Value::kFloat;
      v.d = static_cast<double>(dest);
      v.max_d = static_cast<double>(std::numeric_limits<T>::max());
    } else if constexpr (std::is_signed_v<T>) {
      v.kind = Value::kSigned;
      v.i = static_cast<int64_t>(dest);
      v.min_i = static_cast<int64_t>(std::numeric_limits<T>::min());
      v.max_i = static_cast<int64_t>(std::numeric_limits<T>::max());
    } else {
      v.kind = Value::kUnsigned;
      v.u = static_cast<uint64_t>(dest);
      v.max_u = static_cast<uint64_t>(std::numeric_limits<T>::max());
    }
    auto r = ResolveSingle(v);
    if (!r) return r;
    if constexpr (std::same_as<T, bool>)
      dest = v.b;
    else if constexpr (std::floating_point<T>)
      dest = static_cast<T>(v.d);
    else if constexpr (std::is_signed_v<T>)
      dest = static_cast<T>(v.i);
    else
      dest = static_cast<T>(v.u);
    return r;
  }
}

}  // namespace vt::sdk::stratova::terminal
