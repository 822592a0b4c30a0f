/*
 * Tests one field value against one rule and gives back nothing when it holds, or a failure
 * carrying a code, the key path, the location and a finished message. Patterns are looked up with
 * FindPattern, formats in the registry the caller passes, and allowed values in an EnumTable. A
 * table has to be loaded before it is used, because an unloaded one contains nothing and so fails
 * every value. Failures can be nested in composites, whose text is built by recursion.
 */
#include "models/validation.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "json/writer.h"
#include "models/date_time.h"
#include "models/patterns.h"
#include "platform/text.h"

namespace vt::models {
namespace {

std::string Join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const auto p : parts) out.append(p);
  return out;
}

// When FormatDouble gives no value the message shows NaN instead, so a failure text can still be
// built.
std::string Number(double v) { return vt::json::FormatDouble(v).value_or("NaN"); }

// The text inside double quotes with backslash escapes, as a failure
// message shows a tested value.
std::string QuoteValue(std::string_view s) {
  std::string out = "\"";
  for (const char ch : s) {
    // The unsigned copy matters for the range test below: as a signed char, a byte from 0x80 up
    // would be negative and count as a control character.
    const auto c = static_cast<unsigned char>(ch);
    // ShortEscape is asked first and its answer wins; the switch sees only the characters it has
    // no escape for.
    if (const std::string_view escape = vt::platform::ShortEscape(ch); !escape.empty()) {
      out += escape;
      continue;
    }
    switch (c) {
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\v': out += "\\v"; break;
      default:
        // Other control bytes and DEL become \x with two hex digits. Bytes from 0x80 up are copied
        // unchanged, which keeps UTF-8 sequences whole.
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          vt::platform::AppendHexDigits(out, c, 2);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

// Add and Find both build their keys with this, which makes "date-time" and "datetime" one entry.
std::string StripHyphens(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c != '-') out += c;
  }
  return out;
}

template <class T>
std::string ListText(std::span<const T> values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ' ';
    // The branch is chosen at compile time because std::to_string has no overload for strings.
    if constexpr (std::is_same_v<T, std::string>) {
      out += values[i];
    } else {
      out += std::to_string(values[i]);
    }
  }
  out += ']';
  return out;
}

// Shared body of the CheckEnum overloads. With an empty table the value fails and the message ends
// in "[]".
template <class T>
Check EnumCheck(std::string_view path, std::string_view in, const T& value,
                const EnumTable<T>& table) {
  if (table.Contains(value)) return std::nullopt;
  return ValidationError::Field(
      ValidationError::kEnumCode, std::string(path), std::string(in),
      Join({path, " in ", in, " should be one of ", ListText(table.Values())}));
}

}  // namespace

// The code must not be kCompositeCode: IsComposite looks at the code alone, so Error would print a
// list heading and drop the message.
ValidationError ValidationError::Field(int code, std::string name, std::string in,
                                       std::string message) {
  ValidationError e;
  e.code_ = code;
  e.name_ = std::move(name);
  e.in_ = std::move(in);
  e.message_ = std::move(message);
  return e;
}

// Name, location and message stay empty. An empty list is accepted here and still counts as a
// failure; Collect avoids that by returning success first.
ValidationError ValidationError::Composite(std::vector<ValidationError> errors) {
  ValidationError e;
  e.code_ = kCompositeCode;
  e.errors_ = std::move(errors);
  return e;
}

std::string ValidationError::Error() const {
  if (!IsComposite()) return message_;
  std::string out = "validation failure list:";
  // A nested composite adds its own heading line and its entries without indentation, so the depth
  // can't be read from the text, only from Errors().
  for (const auto& e : errors_) {
    out += '\n';
    out += e.Error();
  }
  return out;
}

void FormatRegistry::Add(std::string_view name, Test test) {
  std::string key = StripHyphens(name);
  // A second Add under the same key replaces the test, so keys stay unique and the latest
  // registration counts.
  for (auto& [k, t] : formats_) {
    if (k == key) {
      t = test;
      return;
    }
  }
  formats_.emplace_back(std::move(key), test);
}

// Null means the name is unknown, which CheckFormat reports differently from a text that fails its
// test.
FormatRegistry::Test FormatRegistry::Find(std::string_view name) const {
  const std::string key = StripHyphens(name);
  for (const auto& [k, t] : formats_) {
    if (k == key) return t;
  }
  return nullptr;
}

bool IsDateTimeText(std::string_view text) { return DateTime::Parse(text).has_value(); }

const FormatRegistry& DefaultFormats() {
  // Built on the first call, which the language makes safe across threads, and constant
  // afterwards.
  static const FormatRegistry registry = [] {
    FormatRegistry r;
    r.Add("uuid", &MatchUUID);
    r.Add("date-time", &IsDateTimeText);
    return r;
  }();
  return registry;
}

template <class T>
vt::platform::Result<void> EnumTable<T>::Load(std::string_view json_array) {
  // The last argument turns exceptions off: malformed text yields a discarded value, which the
  // next line tests for.
  const auto doc = nlohmann::json::parse(json_array, nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) {
    return std::unexpected(
        vt::platform::Error{0, Join({"enumeration literal does not parse: ", json_array})});
  }
  // Values gather in a local vector and are moved in at the very end, so a bad element halfway
  // leaves the old table in place.
  std::vector<T> values;
  for (const auto& v : doc) {
    if constexpr (std::is_same_v<T, std::string>) {
      if (!v.is_string()) {
        return std::unexpected(vt::platform::Error{
            0, Join({"enumeration literal holds a non-text value: ", json_array})});
      }
      values.push_back(v.get<std::string>());
    } else {
      // The parser keeps non-negative integers as unsigned and negative ones as signed, hence two
      // range tests before any cast. For a 32-bit table 2147483648 is refused instead of wrapping;
      // 1.0 or a text is neither kind and gets the same error.
      bool fits = false;
      if (v.is_number_unsigned()) {
        fits = v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max());
      } else if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        fits = i >= std::numeric_limits<T>::min() && i <= std::numeric_limits<T>::max();
      }
      if (!fits) {
        return std::unexpected(vt::platform::Error{
            0, Join({"enumeration literal holds a value out of range: ", json_array})});
      }
      values.push_back(v.is_number_unsigned() ? static_cast<T>(v.get<std::uint64_t>())
                                              : static_cast<T>(v.get<std::int64_t>()));
    }
  }
  values_ = std::move(values);
  return {};
}

template <class T>
bool EnumTable<T>::Contains(const T& v) const {
  for (const auto& x : values_) {
    if (x == v) return true;
  }
  return false;
}

// The member bodies exist only in this file, so a table of another type needs a line here and a
// matching extern declaration in the header, or it won't link.
template class EnumTable<std::string>;
template class EnumTable<std::int32_t>;
template class EnumTable<std::int64_t>;

Check CheckRequired(std::string_view path, std::string_view in, bool present) {
  if (present) return std::nullopt;
  return ValidationError::Field(ValidationError::kRequiredCode, std::string(path), std::string(in),
                                Join({path, " in ", in, " is required"}));
}

Check CheckPattern(std::string_view path, std::string_view in, std::string_view value,
                   std::string_view expression) {
  const Matcher match = FindPattern(expression);
  // The expression is looked up, not compiled. One without a matcher fails whatever the value is,
  // under the same code as a mismatch.
  if (match == nullptr) {
    return ValidationError::Field(
        ValidationError::kPatternCode, std::string(path), std::string(in),
        Join({path, " in ", in, " should match '", expression,
              ", but pattern is invalid: no matcher for this expression'"}));
  }
  if (match(value)) return std::nullopt;
  return ValidationError::Field(ValidationError::kPatternCode, std::string(path), std::string(in),
                                Join({path, " in ", in, " should match '", expression, "'"}));
}

Check CheckFormat(std::string_view path, std::string_view in, std::string_view format,
                  std::string_view value, const FormatRegistry& formats) {
  const FormatRegistry::Test test = formats.Find(format);
  // An unknown format shares its code with a failed test; only the message tells them apart.
  if (test == nullptr) {
    return ValidationError::Field(ValidationError::kInvalidTypeCode, std::string(path),
                                  std::string(in), Join({format, " is an invalid type name"}));
  }
  if (test(value)) return std::nullopt;
  return ValidationError::Field(
      ValidationError::kInvalidTypeCode, std::string(path), std::string(in),
      Join({path, " in ", in, " must be of type ", format, ": ", QuoteValue(value)}));
}

Check CheckEnum(std::string_view path, std::string_view in, const std::string& value,
                const EnumTable<std::string>& table) {
  return EnumCheck(path, in, value, table);
}
Check CheckEnum(std::string_view path, std::string_view in, std::int32_t value,
                const EnumTable<std::int32_t>& table) {
  return EnumCheck(path, in, value, table);
}
Check CheckEnum(std::string_view path, std::string_view in, std::int64_t value,
                const EnumTable<std::int64_t>& table) {
  return EnumCheck(path, in, value, table);
}

Check CheckMinimum(std::string_view path, std::string_view in, std::int64_t value,
                   std::int64_t minimum) {
  if (value >= minimum) return std::nullopt;
  return ValidationError::Field(
      ValidationError::kMinimumCode, std::string(path), std::string(in),
      Join({path, " in ", in, " should be greater than or equal to ", std::to_string(minimum)}));
}

Check CheckMaximum(std::string_view path, std::string_view in, std::int64_t value,
                   std::int64_t maximum) {
  if (value <= maximum) return std::nullopt;
  return ValidationError::Field(
      ValidationError::kMaximumCode, std::string(path), std::string(in),
      Join({path, " in ", in, " should be less than or equal to ", std::to_string(maximum)}));
}

Check CheckMinimum(std::string_view path, std::string_view in, double value, double minimum) {
  // Written as a test for passing, so a NaN value, for which the comparison is false, is reported
  // as a failure. CheckMaximum does the same.
  if (value >= minimum) return std::nullopt;
  return ValidationError::Field(
      ValidationError::kMinimumCode, std::string(path), std::string(in),
      Join({path, " in ", in, " should be greater than or equal to ", Number(minimum)}));
}

Check CheckMaximum(std::string_view path, std::string_view in, double value, double maximum) {
  if (value <= maximum) return std::nullopt;
  return ValidationError::Field(
      ValidationError::kMaximumCode, std::string(path), std::string(in),
      Join({path, " in ", in, " should be less than or equal to ", Number(maximum)}));
}

Check CheckMultipleOf(std::string_view path, std::string_view in, double value, double factor) {
  // The sign is tested first, since 3 / -1 is whole and would otherwise pass.
  if (factor < 0) {
    return ValidationError::Field(
        ValidationError::kMultipleOfMustBePositiveCode, std::string(path), std::string(in),
        Join({"factor MultipleOf declared for ", path, " must be positive: ", Number(factor)}));
  }
  // With factor 0.5, 1.5 becomes 2 * 1.5 = 3 and passes, while 1.25 becomes 2.5 and fails. Factor
  // 0 gives an infinity or NaN, which isfinite turns into a failure.
  const double mult = factor < 1 ? 1 / factor * value : value / factor;
  // 2^53 - 1. Above it doubles can no longer hold fractions or every whole number, so a larger
  // quotient proves nothing and is reported as a failure.
  constexpr double kMaxExact = 9007199254740991.0;
  if (std::isfinite(mult) && std::abs(mult) <= kMaxExact && mult == std::trunc(mult)) {
    return std::nullopt;
  }
  return ValidationError::Field(
      ValidationError::kMultipleOfCode, std::string(path), std::string(in),
      Join({path, " in ", in, " should be a multiple of ", Number(factor)}));
}

}  // namespace vt::models
