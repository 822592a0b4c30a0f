/*
 * Keeps a key-value store in memory as one JSON object and hands its values out as typed results.
 * The first read or write loads the file through the Persistor; the map is touched only under one
 * lock, and a change saves it whole before the lock is released. A typed getter copies the value
 * out with Get, then converts it without the lock through Convert and a To function, with ParseInt
 * and ParseFloat behind them for strings. A failed load is remembered: reads go on against the map
 * in memory, while writes answer that failure.
 */
#include "sdk/stratova/configuration/plugin_config.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "json/writer.h"
#include "platform/text.h"
#include "sdk/i18n/i18n.h"
#include "sdk/stratova/configuration/json_text.h"

namespace vt::sdk::stratova::configuration {
namespace {

// The kind names of the host's runtime, which its users know from the error
// texts of every other plug-in.
std::string_view GoKindName(const Value& v) {
  // Integers answer float64 too, so a stored 3 that GetBool refuses is reported as float64.
  if (v.is_number()) return "float64";
  if (v.is_string()) return "string";
  if (v.is_boolean()) return "bool";
  if (v.is_array()) return "[]interface {}";
  if (v.is_object()) return "map[string]interface {}";
  // Reached for null, which getLocked already filters out, so the getters' errors do not show it.
  return "<nil>";
}

bool EqualsWord(std::string_view s, std::string_view word) { return EqualFoldAscii(s, word); }

// Decimal order of magnitude of a syntactically valid decimal number text
// (mantissa digits with an optional point, optional exponent); used only to
// tell an overflow from an underflow.
int64_t DecimalOrder(std::string_view s) {
  // The result is the power of ten of the first nonzero digit, moved by the exponent: "123" gives
  // 2, "0.001" gives -3 and "0.001e5" gives 2.
  size_t i = 0;
  int64_t order = 0;
  bool found = false;
  int64_t int_digits = 0;
  while (i < s.size() && platform::IsAsciiDigit(s[i])) {
    // Leading zeros do not count: "0012" has two integer digits and so order 1.
    if (found || s[i] != '0') {
      found = true;
      ++int_digits;
    }
    ++i;
  }
  if (found) {
    order = int_digits - 1;
  } else if (i < s.size() && s[i] == '.') {
    ++i;
    int64_t zeros = 0;
    for (; i < s.size() && s[i] == '0'; ++i) ++zeros;
    order = -(zeros + 1);
  }
  const auto e = s.find_first_of("eE");
  if (e != std::string_view::npos) {
    size_t k = e + 1;
    bool neg = false;
    // k++ steps over the sign, so that substr(k) below starts at the first digit.
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) neg = s[k++] == '-';
    // Only digits are left; an exponent past any double's reach needs only
    // to stay far past it.
    constexpr uint64_t kFar = uint64_t{1} << 40;
    // An exponent too long for 64 bits becomes kFar, and min brings other huge ones down to it, so
    // the sum with order cannot overflow. "1000e-99999999999999999999999" gives 3 - 2^40, still
    // far below zero.
    const auto exp = static_cast<int64_t>(
        std::min(platform::ParseNumber<uint64_t>(s.substr(k)).value_or(kFar), kFar));
    order += neg ? -exp : exp;
  }
  return order;
}

}  // namespace

std::string PluginConfigInvalidTypeError::Error() const {
  // Inside this struct Value is the stored value, not the type alias of the same name.
  return "plugin config: invalid type of value for key '" + Key + "', expected type " +
         ExpectedType + ", but got " + std::string(GoKindName(Value));
}

std::optional<int64_t> ParseInt(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    // The sign comes off before the base is chosen, so "-0X1f" is read as hex and gives -31.
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    // A lone "0" is too short for this branch and stays decimal. "010" goes on as "10" in base 8
    // and gives 8, while "08" is refused because 8 is no octal digit.
    base = 8;
    s.remove_prefix(1);
  }
  // Catches "", "+" and "0x", which leave no digits.
  if (s.empty()) return std::nullopt;
  const auto mag = platform::ParseNumber<uint64_t>(s, base);
  if (!mag) return std::nullopt;
  // The magnitude is unsigned so that it can hold 9223372036854775808, which gives the smallest
  // int64_t with a minus and is out of range without one.
  return platform::SignedValue(neg, *mag);
}

std::optional<double> ParseFloat(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    // from_chars accepts no leading plus, so the sign is taken off here and applied to the result.
    // This also keeps it on a zero: "-1e-400" gives -0.0.
    s.remove_prefix(1);
  }
  const double sign = neg ? -1.0 : 1.0;
  if (EqualsWord(s, "inf") || EqualsWord(s, "infinity"))
    return sign * std::numeric_limits<double>::infinity();
  if (EqualsWord(s, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // Only the plain decimal form: digits with an optional point (at least one
  // digit in all), then an optional exponent with at least one digit.
  size_t i = 0;
  // Counted on both sides of the point, so ".5" and "5." pass and "." is refused.
  size_t digits = 0;
  for (; i < s.size() && platform::IsAsciiDigit(s[i]); ++i) ++digits;
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && platform::IsAsciiDigit(s[i]); ++i) ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    for (; i < s.size() && platform::IsAsciiDigit(s[i]); ++i) ++exp_digits;
    // "1e" and "1e+" end here.
    if (exp_digits == 0) return std::nullopt;
  }
  // Whatever is left over refuses the text: "1_000" stops at the underscore and "0x1p3" at the x.
  if (i != s.size()) return std::nullopt;
  double v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // from_chars reports too large and too small with the same code, so the order of magnitude
  // decides: "1e400" has order 400 and is refused, "1e-400" has -400 and gives zero.
  if (ec == std::errc::result_out_of_range) {
    if (DecimalOrder(s) > 0) return std::nullopt;  // too large for a double
    return sign * 0.0;                             // too small: rounds to zero
  }
  if (ec != std::errc{} || ptr != s.data() + s.size()) return std::nullopt;
  return sign * v;
}

std::optional<std::string> ToText(const Value& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  // An unsigned number also answers true to is_number_integer, so this test must come first; above
  // the int64_t range the signed branch would print a wrong, negative number. ToInt keeps the same
  // order.
  if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
  if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
    // Shortest digits that read back to the same value, never an exponent.
    char buf[400];
    // A finite double has at most 309 digits before the point and about 324 after it when it is
    // tiny, so the buffer is long enough. 1e21 comes out as 1 and 21 zeros.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    if (ec != std::errc{}) return std::nullopt;
    return std::string(buf, end);
  }
  if (v.is_null()) return "";  // reached only for a member of a list or object
  return std::nullopt;
}

std::optional<bool> ToBool(const Value& v) {
  if (v.is_boolean()) return v.get<bool>();
  // Numbers do not convert: a stored 1 is refused, while the string "1" is true.
  if (!v.is_string()) return std::nullopt;
  const auto& s = v.get_ref<const std::string&>();
  // Only these exact spellings count; "tRUE" and "yes" give nullopt.
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (s == t) return true;
  }
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (s == f) return false;
  }
  return std::nullopt;
}

std::optional<int64_t> ToInt(const Value& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) {
    // Cuts toward zero, so 3.7 gives 3 and -3.7 gives -3. The string "3.7" goes to ParseInt
    // instead and is refused at its point.
    const double t = std::trunc(v.get<double>());
    // Outside the signed 64-bit range (and NaN) there is no integer to give.
    if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) return std::nullopt;
    return static_cast<int64_t>(t);
  }
  if (v.is_string()) return ParseInt(v.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<double> ToFloat(const Value& v) {
  // An integer beyond 2^53 may be rounded to a nearby double.
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return ParseFloat(v.get_ref<const std::string&>());
  return std::nullopt;
}

platform::Result<std::string> PluginData::Marshal() {
  // The map itself keeps insertion order, so the sorting has to happen here for the file not to
  // depend on the order of changes.
  auto text = json::Dump(map_, 2, /*sort_keys=*/true);
  if (!text)
    return std::unexpected(
        platform::Error{0, "json: unsupported value: a number that is not finite"});
  return std::move(*text);
}

platform::Result<void> PluginData::Unmarshal(std::string_view data) {
  auto doc = ParseJson(data);
  if (!doc) return std::unexpected(doc.error());
  // A file holding null counts as an empty store and leaves the map as it is.
  if (doc->is_null()) return {};
  if (!doc->is_object()) {
    return std::unexpected(platform::Error{
        0, "plugin config: cannot read a JSON " + std::string(KindName(*doc)) + " as the store"});
  }
  // The refusals all come earlier, so a document that is not accepted changes nothing in the map.
  for (auto& [k, v] : doc->items()) map_[k] = std::move(v);
  return {};
}

pluginConfig::pluginConfig(std::shared_ptr<Persistor> persistor)
    : persistor_(std::move(persistor)) {}

void pluginConfig::init() {
  // Runs with lock_ held by getLocked or write, since it fills data_ and loadError_. A load that
  // returns an error still counts as done and is not tried again; only an exception would let the
  // next call repeat it.
  std::call_once(initOnce_, [this] {
    if (auto r = persistor_->Load(data_); !r) loadError_ = r.error();
  });
}

std::optional<platform::Error> pluginConfig::LoadFailure() {
  std::unique_lock lock(lock_);
  // Empty after a good load and also before any load, so a caller has to use the store first to
  // tell the two apart.
  return loadError_;
}

// For callers that already hold lock_; std::mutex is not recursive, so they must not call Get
// instead.
std::optional<Value> pluginConfig::getLocked(const std::string& key) {
  init();
  const Value& map = data_.Map();
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return std::nullopt;
  // A copy, which stays valid once the lock is released and another thread changes the map.
  return *it;
}

std::optional<Value> pluginConfig::Get(const std::string& key) {
  std::unique_lock lock(lock_);
  return getLocked(key);
}

Value pluginConfig::GetWithDefault(const std::string& key, const Value& def) {
  return Get(key).value_or(def);
}

bool pluginConfig::Exists(const std::string& key) { return Get(key).has_value(); }

namespace {

// The shared end of the typed getters: no value gives the default, a converted value is the
// answer, and a refused one goes whole into the error together with its key and the expected type.
template <class T, class Conv>
Typed<T> Convert(std::optional<Value> v, const std::string& key, T def, const char* expected,
                 Conv conv) {
  if (!v) return def;
  std::optional<T> r = conv(*v);
  if (!r) return std::unexpected(PluginConfigInvalidTypeError{key, expected, std::move(*v)});
  return std::move(*r);
}

// One member that does not convert refuses the whole list. [1, "2", true] gives three texts but no
// integers, because true is no integer; an empty list gives an empty vector.
template <class T, class Conv>
std::optional<std::vector<T>> EachMember(const Value& v, Conv conv) {
  if (!v.is_array()) return std::nullopt;
  std::vector<T> out;
  for (const auto& m : v) {
    auto r = conv(m);
    if (!r) return std::nullopt;
    out.push_back(std::move(*r));
  }
  return out;
}

// The same all-or-nothing rule for an object. The result is ordered by key, so the order in the
// file is lost.
template <class T, class Conv>
std::optional<std::map<std::string, T>> EachValue(const Value& v, Conv conv) {
  if (!v.is_object()) return std::nullopt;
  std::map<std::string, T> out;
  for (const auto& [k, m] : v.items()) {
    auto r = conv(m);
    if (!r) return std::nullopt;
    out[k] = std::move(*r);
  }
  return out;
}

// Wraps the value in an optional to fit the helpers above; a null member passes through as null.
std::optional<Value> AsIs(const Value& v) { return v; }

}  // namespace

Typed<std::string> pluginConfig::GetStringWithDefault(const std::string& key,
                                                      const std::string& def) {
  return Convert<std::string>(Get(key), key, def, "string", ToText);
}
Typed<std::string> pluginConfig::GetString(const std::string& key) {
  return GetStringWithDefault(key, "");
}

Typed<bool> pluginConfig::GetBoolWithDefault(const std::string& key, bool def) {
  return Convert<bool>(Get(key), key, def, "bool", ToBool);
}
Typed<bool> pluginConfig::GetBool(const std::string& key) { return GetBoolWithDefault(key, false); }

Typed<int64_t> pluginConfig::GetIntWithDefault(const std::string& key, int64_t def) {
  return Convert<int64_t>(Get(key), key, def, "int", ToInt);
}
Typed<int64_t> pluginConfig::GetInt(const std::string& key) { return GetIntWithDefault(key, 0); }

Typed<double> pluginConfig::GetFloatWithDefault(const std::string& key, double def) {
  return Convert<double>(Get(key), key, def, "float", ToFloat);
}
Typed<double> pluginConfig::GetFloat(const std::string& key) { return GetFloatWithDefault(key, 0); }

// AsIs refuses nothing, so the only error here is a value that is not a list.
Typed<std::vector<Value>> pluginConfig::GetSlice(const std::string& key) {
  return Convert<std::vector<Value>>(Get(key), key, {}, "[]interface{}",
                                     [](const Value& v) { return EachMember<Value>(v, AsIs); });
}
Typed<std::vector<std::string>> pluginConfig::GetStringSlice(const std::string& key) {
  return Convert<std::vector<std::string>>(Get(key), key, {}, "[]string", [](const Value& v) {
    return EachMember<std::string>(v, ToText);
  });
}
// Members follow the rules for single values, so "0x1F" counts as 31 and 3.7 as 3, but a null
// member refuses the list.
Typed<std::vector<int64_t>> pluginConfig::GetIntSlice(const std::string& key) {
  return Convert<std::vector<int64_t>>(
      Get(key), key, {}, "[]int", [](const Value& v) { return EachMember<int64_t>(v, ToInt); });
}
Typed<std::vector<double>> pluginConfig::GetFloatSlice(const std::string& key) {
  return Convert<std::vector<double>>(Get(key), key, {}, "[]float64", [](const Value& v) {
    return EachMember<double>(v, ToFloat);
  });
}
Typed<std::map<std::string, Value>> pluginConfig::GetStringMap(const std::string& key) {
  return Convert<std::map<std::string, Value>>(
      Get(key), key, {}, "map[string]interface{}",
      [](const Value& v) { return EachValue<Value>(v, AsIs); });
}
// ToText turns a null member into an empty string, so {"a": 1, "b": null} gives "1" and "".
Typed<std::map<std::string, std::string>> pluginConfig::GetStringMapString(const std::string& key) {
  return Convert<std::map<std::string, std::string>>(
      Get(key), key, {}, "map[string]string",
      [](const Value& v) { return EachValue<std::string>(v, ToText); });
}

// Set and Erase both go through here. The lock is held until the save is done, so two threads
// cannot save their maps in the wrong order, and change must not call back into the store because
// the lock is already taken.
platform::Result<void> pluginConfig::write(const std::function<void(Value&)>& change) {
  std::unique_lock lock(lock_);
  init();
  // Saving the empty store over a file that did not load would lose it.
  if (loadError_) return std::unexpected(*loadError_);
  change(data_.Map());
  if (auto r = persistor_->Save(data_); !r) {
    // The change stays in memory for the rest of the run.
    return std::unexpected(platform::Error{
        r.error().code, i18n::T("Unable to save plugin config: ") + r.error().message});
  }
  return {};
}

platform::Result<void> pluginConfig::Set(const std::string& key, const Value& value) {
  // A null value is stored and saved as a member, yet the getters then treat the key as absent.
  return write([&](Value& map) { map[key] = value; });
}

platform::Result<void> pluginConfig::Erase(const std::string& key) {
  return write([&](Value& map) { map.erase(key); });
}

std::unique_ptr<PluginConfig> NewPluginConfig(const std::string& file_path,
                                              platform::FileSystem& fs) {
  return std::make_unique<pluginConfig>(std::make_shared<DiskPersistor>(file_path, fs));
}

}  // namespace vt::sdk::stratova::configuration
