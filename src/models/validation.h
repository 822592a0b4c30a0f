#pragma once
// Validation support of the API records: the failure values, the registry
// of named text formats, the enumeration tables and one check per rule.
// Generated `Validate` methods call these checks in their fields' order.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace vt::models {

// One rule failure of one field, or a composite of failures (code 422).
// A composite may hold composites: a nested record's failures pass up as
// they are, named by the nested record's own keys.
class ValidationError {
 public:
  static constexpr int kCompositeCode = 422;
  static constexpr int kInvalidTypeCode = 601;
  static constexpr int kRequiredCode = 602;
  static constexpr int kPatternCode = 605;
  static constexpr int kEnumCode = 606;
  static constexpr int kMultipleOfCode = 607;
  static constexpr int kMaximumCode = 608;
  static constexpr int kMinimumCode = 609;
  static constexpr int kMultipleOfMustBePositiveCode = 618;

  static ValidationError Field(int code, std::string name, std::string in, std::string message);
  static ValidationError Composite(std::vector<ValidationError> errors);

  int Code() const { return code_; }
  // The failing key path ("zone.name") and its location ("body"); empty for
  // a composite.
  const std::string& Name() const { return name_; }
  const std::string& In() const { return in_; }
  bool IsComposite() const { return code_ == kCompositeCode; }
  const std::vector<ValidationError>& Errors() const { return errors_; }

  // A field failure's message; for a composite "validation failure list:"
  // followed by each entry's text on a line of its own, without a final
  // line break.
  std::string Error() const;

 private:
  int code_ = 0;
  std::string name_;
  std::string in_;
  std::string message_;
  std::vector<ValidationError> errors_;
};

// No error, or one composite validation error.
using Validation = std::expected<void, ValidationError>;
using Check = std::optional<ValidationError>;

// Named tests of texts ("uuid", "date-time"); names are compared with their
// hyphens removed.
class FormatRegistry {
 public:
  using Test = bool (*)(std::string_view);
  void Add(std::string_view name, Test test);
  Test Find(std::string_view name) const;

 private:
  std::vector<std::pair<std::string, Test>> formats_;
};

// Knows "uuid" and "date-time".
const FormatRegistry& DefaultFormats();

// The date-time format: an RFC 3339 date-time with a valid calendar date.
bool IsDateTimeText(std::string_view text);

// The allowed values of one enumerated field, in the order of its record
// table. Filled once at start-up from a JSON array literal, read-only after.
template <class T>
class EnumTable {
 public:
  constexpr EnumTable() = default;
  // Replaces the values with those of `json_array`; fails (leaving the
  // table unchanged) when the literal does not parse into values of T.
  vt::platform::Result<void> Load(std::string_view json_array);
  std::span<const T> Values() const { return values_; }
  bool Contains(const T& v) const;

 private:
  std::vector<T> values_;
};

extern template class EnumTable<std::string>;
extern template class EnumTable<std::int32_t>;
extern template class EnumTable<std::int64_t>;

// ---- the rules; each gives the field's failure or nothing ----------------

Check CheckRequired(std::string_view path, std::string_view in, bool present);
Check CheckPattern(std::string_view path, std::string_view in, std::string_view value,
                   std::string_view expression);
Check CheckFormat(std::string_view path, std::string_view in, std::string_view format,
                  std::string_view value, const FormatRegistry& formats);
Check CheckEnum(std::string_view path, std::string_view in, const std::string& value,
                const EnumTable<std::string>& table);
Check CheckEnum(std::string_view path, std::string_view in, std::int32_t value,
                const EnumTable<std::int32_t>& table);
Check CheckEnum(std::string_view path, std::string_view in, std::int64_t value,
                const EnumTable<std::int64_t>& table);
Check CheckMinimum(std::string_view path, std::string_view in, std::int64_t value,
                   std::int64_t minimum);
Check CheckMaximum(std::string_view path, std::string_view in, std::int64_t value,
                   std::int64_t maximum);
Check CheckMinimum(std::string_view path, std::string_view in, double value, double minimum);
Check CheckMaximum(std::string_view path, std::string_view in, double value, double maximum);
// The value divided by the factor (multiplied by 1/factor when the factor is
// below 1) must be a whole number within +-(2^53 - 1).
Check CheckMultipleOf(std::string_view path, std::string_view in, double value, double factor);

// Collects the failures of a record's checks into its `Validate` result.
inline Validation Collect(std::vector<ValidationError> failures) {
  if (failures.empty()) return {};
  return std::unexpected(ValidationError::Composite(std::move(failures)));
}

}  // namespace vt::models
