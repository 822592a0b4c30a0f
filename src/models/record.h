#pragma once
// The record engine: how an API record maps to JSON.
//
// Every generated record describes its fields once, in a constant table
// (`RecordSpec`): the JSON key, the C++ type of the member and when the key
// is written. One hand-written reader and one writer walk those tables for
// every record, so the JSON conventions (key matching, null handling, kind
// and range checks, omission, date-time and Base64 forms) live in one place.
// The tables are constant-initialised: no start-up code is needed for them.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/writer.h"
#include "models/date_time.h"
#include "platform/error.h"

namespace vt::models {

template <class T>
using Result = vt::platform::Result<T>;
using Error = vt::platform::Error;

// Base64 bytes: written as standard padded Base64 text.
using Bytes = std::vector<std::uint8_t>;

// Any JSON value, kept as its compact JSON text. Held as
// std::optional<RawJSON>: a JSON null makes it absent.
struct RawJSON {
  std::string text;
  friend bool operator==(const RawJSON&, const RawJSON&) = default;
};

enum class Kind : std::uint8_t {
  kString,
  kInt32,
  kInt64,
  kNumber,
  kBool,
  kDateTime,
  kBytes,
  kRaw,
  kRecord,
  kList,
  kMap,
};

// When a field's key is written.
enum class Emit : std::uint8_t {
  kOmitEmpty,    // left out when the value is empty ("", 0, false, absent, no
                 // elements); date-times are written in every case
  kAlways,       // always written; absent values as null
  kWhenPresent,  // written when present, even when empty
};

struct RecordSpec;

// One C++ value type as the engine sees it. Built at compile time by
// `TypeOf<T>`; the function pointers erase the concrete C++ type.
struct TypeSpec {
  Kind kind;
  std::string_view name;  // used in decoding failures
  // The value sits in a std::optional.
  bool optional = false;
  bool (*has)(const void*) = nullptr;
  void* (*emplace)(void*) = nullptr;  // a fresh value in place; returns it
  void (*reset)(void*) = nullptr;
  const void* (*get)(const void*) = nullptr;  // the value, or nullptr
  // kRecord
  const RecordSpec* record = nullptr;
  // kList and kMap: the element type
  const TypeSpec* element = nullptr;
  // kList, on the std::vector
  void (*clear)(void*) = nullptr;
  void* (*append)(void*) = nullptr;  // a fresh element at the end
  std::size_t (*size)(const void*) = nullptr;
  const void* (*at)(const void*, std::size_t) = nullptr;
  // kMap, on the std::map<std::string, E>; `each` stops when `fn` fails
  void* (*slot)(void*, std::string&&) = nullptr;  // a fresh element
  bool (*each)(const void*, void* ctx,
               bool (*fn)(void* ctx, std::string_view key, const void* value)) = nullptr;
};

struct FieldSpec {
  std::string_view key;  // the JSON key
  const TypeSpec* type;
  Emit emit;
  void* (*member)(void* record);  // the member inside a record
  // The key as the JSON writer quotes it, made when the record was
  // generated; empty: quoted as it is written.
  std::string_view quoted_key = {};
};

struct RecordSpec {
  std::string_view name;
  std::span<const FieldSpec> fields;  // declaration order
  void* (*create)();                  // a new empty record
  void (*destroy)(void*);
};

// Specialised by every generated record: its table and its name.
template <class T>
struct RecordTraits;

// ---- compile-time type descriptions -------------------------------------

namespace detail {

template <class V>
struct OptionalOps {
  static bool Has(const void* p) { return static_cast<const std::optional<V>*>(p)->has_value(); }
  static void* Emplace(void* p) { return &static_cast<std::optional<V>*>(p)->emplace(); }
  static void Reset(void* p) { static_cast<std::optional<V>*>(p)->reset(); }
  static const void* Get(const void* p) {
    const auto* o = static_cast<const std::optional<V>*>(p);
    return o->has_value() ? &**o : nullptr;
  }
};

template <class E>
struct VectorOps {
  static void Clear(void* p) { static_cast<std::vector<E>*>(p)->clear(); }
  static void* Append(void* p) { return &static_cast<std::vector<E>*>(p)->emplace_back(); }
  static std::size_t Size(const void* p) { return static_cast<const std::vector<E>*>(p)->size(); }
  static const void* At(const void* p, std::size_t i) {
    return &(*static_cast<const std::vector<E>*>(p))[i];
  }
};

template <class E>
struct MapOps {
  using M = std::map<std::string, E>;
  static void* Slot(void* p, std::string&& key) {
    auto& m = *static_cast<M*>(p);
    auto& v = m[std::move(key)];
    v = E{};
    return &v;
  }
  static bool Each(const void* p, void* ctx, bool (*fn)(void*, std::string_view, const void*)) {
    for (const auto& [k, v] : *static_cast<const M*>(p)) {
      if (!fn(ctx, k, &v)) return false;
    }
    return true;
  }
};

template <class T>
struct RecordLifetime {
  static void* Create() { return new T{}; }
  static void Destroy(void* p) { delete static_cast<T*>(p); }
};

}  // namespace detail

template <class T>
struct TypeOf;

template <>
struct TypeOf<std::string> {
  static constexpr TypeSpec kSpec{.kind = Kind::kString, .name = "string"};
};
template <>
struct TypeOf<std::int32_t> {
  static constexpr TypeSpec kSpec{.kind = Kind::kInt32, .name = "int32"};
};
template <>
struct TypeOf<std::int64_t> {
  static constexpr TypeSpec kSpec{.kind = Kind::kInt64, .name = "int64"};
};
template <>
struct TypeOf<double> {
  static constexpr TypeSpec kSpec{.kind = Kind::kNumber, .name = "number"};
};
template <>
struct TypeOf<bool> {
  static constexpr TypeSpec kSpec{.kind = Kind::kBool, .name = "bool"};
};
template <>
struct TypeOf<DateTime> {
  static constexpr TypeSpec kSpec{.kind = Kind::kDateTime, .name = "date-time"};
};
template <>
struct TypeOf<Bytes> {
  static constexpr TypeSpec kSpec{.kind = Kind::kBytes, .name = "bytes"};
};
template <>
struct TypeOf<RawJSON> {
  static constexpr TypeSpec kSpec{.kind = Kind::kRaw, .name = "raw"};
};

template <class T>
requires requires { RecordTraits<T>::kSpec; }
struct TypeOf<T> {
  static constexpr TypeSpec kSpec{
      .kind = Kind::kRecord, .name = RecordTraits<T>::kName, .record = RecordTraits<T>::kSpec};
};

template <class V>
struct TypeOf<std::optional<V>> {
  static constexpr TypeSpec kSpec = [] {
    TypeSpec s = TypeOf<V>::kSpec;
    s.optional = true;
    s.has = &detail::OptionalOps<V>::Has;
    s.emplace = &detail::OptionalOps<V>::Emplace;
    s.reset = &detail::OptionalOps<V>::Reset;
    s.get = &detail::OptionalOps<V>::Get;
    return s;
  }();
};

template <class E>
struct TypeOf<std::vector<E>> {
  static constexpr TypeSpec kSpec{.kind = Kind::kList,
                                  .name = "list",
                                  .element = &TypeOf<E>::kSpec,
                                  .clear = &detail::VectorOps<E>::Clear,
                                  .append = &detail::VectorOps<E>::Append,
                                  .size = &detail::VectorOps<E>::Size,
                                  .at = &detail::VectorOps<E>::At};
};

template <class E>
struct TypeOf<std::map<std::string, E>> {
  static constexpr TypeSpec kSpec{.kind = Kind::kMap,
                                  .name = "map",
                                  .element = &TypeOf<E>::kSpec,
                                  .slot = &detail::MapOps<E>::Slot,
                                  .each = &detail::MapOps<E>::Each};
};

template <class T>
inline constexpr const TypeSpec* kTypeOf = &TypeOf<T>::kSpec;

template <class T>
inline constexpr auto kCreateRecord = &detail::RecordLifetime<T>::Create;
template <class T>
inline constexpr auto kDestroyRecord = &detail::RecordLifetime<T>::Destroy;

// ---- reading and writing -------------------------------------------------

// Reads one JSON document into `target`, which is changed in place: keys
// that the document lacks leave their fields as they are. Never throws; on
// failure the target may be partly filled (callers decode into a fresh
// value and keep it only on success). Invalid UTF-8 in the text is read as
// U+FFFD; documents nested deeper than kMaxDepth are refused.
Result<void> DecodeValue(std::string_view json, const TypeSpec& type, void* target);
Result<void> DecodeRecord(std::string_view json, const RecordSpec& spec, void* record);

inline constexpr std::size_t kMaxDepth = 10000;

// Writes `value` into `w`; false (and an unfinished document) for a number
// that JSON cannot hold.
bool WriteValue(vt::json::Writer& w, const TypeSpec& type, const void* value);
bool WriteRecord(vt::json::Writer& w, const RecordSpec& spec, const void* record);

template <class T>
Result<void> DecodeInto(std::string_view json, T& target) {
  return DecodeValue(json, *kTypeOf<T>, &target);
}

// A fresh value read from `json`.
template <class T>
Result<T> Decode(std::string_view json) {
  T value{};
  if (auto r = DecodeInto(json, value); !r) return std::unexpected(std::move(r.error()));
  return value;
}

template <class T>
bool Write(vt::json::Writer& w, const T& value) {
  return WriteValue(w, *kTypeOf<T>, &value);
}

// The JSON text of `value`; `indent` 0 gives the compact form.
template <class T>
Result<std::string> Encode(const T& value, int indent = 0) {
  vt::json::Writer w(indent);
  if (!Write(w, value))
    return std::unexpected(Error{0, std::string(vt::json::kNonFiniteNumberError)});
  return w.Take();
}

// `MarshalBinary` of an absent record: no bytes and no error.
template <class T>
Result<std::string> MarshalBinary(const T* record) {
  if (record == nullptr) return std::string();
  return record->MarshalBinary();
}

}  // namespace vt::models
