// Reading records from JSON text: nlohmann-json's event (SAX) parser drives
// the field tables directly, so no document tree is built. That keeps memory
// near the size of the records themselves, visits keys in document order
// (a repeated key overwrites the earlier one) and needs no recursion: the
// nesting is an explicit stack.

#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

#include <nlohmann/json.hpp>

#include "models/base64.h"
#include "models/json_scan.h"
#include "models/record.h"
#include "platform/text.h"

namespace vt::models {
namespace {

using nlohmann::json;

// Yields the bytes of a text with every byte that is not part of valid UTF-8
// replaced by U+FFFD, so that a stray byte in a name does not make the whole
// answer unreadable; the JSON parser itself refuses invalid UTF-8. Only used
// for a text that holds such a byte: stepping through it costs the parser
// several times what plain pointers do.
class Utf8Repair {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  Utf8Repair(const char* p, const char* end) : p_(p), end_(end) { Settle(); }

  char operator*() const { return repl_ != 0 ? kReplacement[repl_ - 1] : *p_; }
  Utf8Repair& operator++() {
    if (repl_ != 0) {
      if (++repl_ <= 3) return *this;
      repl_ = 0;
      Settle();
      return *this;
    }
    ++p_;
    if (run_ > 0) {
      --run_;
    } else {
      Settle();
    }
    return *this;
  }
  Utf8Repair operator++(int) {
    Utf8Repair old = *this;
    ++*this;
    return old;
  }
  friend bool operator==(const Utf8Repair& a, const Utf8Repair& b) {
    return a.p_ == b.p_ && a.repl_ == b.repl_;
  }

 private:
  static constexpr char kReplacement[3] = {'\xEF', '\xBF', '\xBD'};

  // Looks at the byte under p_ when it starts a character.
  void Settle() {
    if (p_ == end_) return;
    if (static_cast<unsigned char>(*p_) < 0x80) return;
    const std::size_t n =
        platform::Utf8SequenceAt(std::string_view(p_, static_cast<std::size_t>(end_ - p_)), 0);
    if (n > 0) {
      run_ = n - 1;
      return;
    }
    repl_ = 1;
    ++p_;
  }

  const char* p_;
  const char* end_;
  std::size_t run_ = 0;  // continuation bytes still to pass through
  int repl_ = 0;         // 1..3: next byte of the replacement character
};

// Where the next JSON value goes.
struct Slot {
  const TypeSpec* type;  // nullptr: the value is skipped
  void* target;
  const RecordSpec* record;  // the record and field that own the value,
  const FieldSpec* field;    // for failure texts (nullptr at the root)
};

class Decoder {
 public:
  Decoder(const TypeSpec& type, void* target) : root_{&type, target, nullptr, nullptr} {}

  const std::optional<std::string>& failure() const { return failure_; }

  // ---- the SAX interface of nlohmann-json ----
  bool null() {
    if (raw_ != nullptr) return RawScalar("null");
    const Slot s = Next();
    if (s.type == nullptr) return true;
    if (s.type->optional) {
      s.type->reset(s.target);
      return true;
    }
    switch (s.type->kind) {
      case Kind::kDateTime:
      case Kind::kBytes: return Fail(s, "null");
      case Kind::kRaw: return SetRaw(s, "null");
      default: return true;  // a null leaves a plain value as it is
    }
  }

  bool boolean(bool v) {
    if (raw_ != nullptr) return RawScalar(v ? "true" : "false");
    const Slot s = Next();
    if (s.type == nullptr) return true;
    if (s.type->kind == Kind::kBool) {
      *static_cast<bool*>(Value(s)) = v;
      return true;
    }
    if (s.type->kind == Kind::kRaw) return SetRaw(s, v ? "true" : "false");
    return Fail(s, "bool");
  }

  bool number_integer(json::number_integer_t v) { return Integer(v, false, 0); }
  bool number_unsigned(json::number_unsigned_t v) {
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return Integer(static_cast<std::int64_t>(v), false, 0);
    }
    return Integer(0, true, v);
  }

  bool number_float(json::number_float_t v, const json::string_t& token) {
    if (raw_ != nullptr) return RawScalar(token);
    const Slot s = Next();
    if (s.type == nullptr) return true;
    switch (s.type->kind) {
      case Kind::kNumber: *static_cast<double*>(Value(s)) = v; return true;
      case Kind::kRaw: return SetRaw(s, token);
      default:
        // Integers refuse fractions and exponents.
        return Fail(s, "number " + token);
    }
  }

  bool string(json::string_t& v) { return string_text(v); }
  bool string_text(std::string_view v) {
    if (raw_ != nullptr) {
      raw_->String(v);
      return true;
    }
    const Slot s = Next();
    if (s.type == nullptr) return true;
    switch (s.type->kind) {
      case Kind::kString: static_cast<std::string*>(Value(s))->assign(v); return true;
      case Kind::kDateTime: {
        // The empty text stands for the Unix epoch.
        const std::optional<DateTime> t = v.empty() ? DateTime::FromUnix(0) : DateTime::Parse(v);
        if (!t) {
          return Failed(Where(s) + "parsing time " + vt::json::Quote(v) +
                        ": not an RFC 3339 date-time");
        }
        *static_cast<DateTime*>(Value(s)) = *t;
        return true;
      }
      case Kind::kBytes: {
        std::size_t bad = 0;
        auto bytes = Base64Decode(v, &bad);
        if (!bytes) {
          return Failed(Where(s) + "illegal base64 data at input byte " + std::to_string(bad));
        }
        *static_cast<Bytes*>(Value(s)) = std::move(*bytes);
        return true;
      }
      case Kind::kRaw: return SetRaw(s, vt::json::Quote(v));
      default: return Fail(s, "string");
    }
  }

  bool binary(json::binary_t&) { return Failed("json: binary values are not JSON"); }

  bool start_object(std::size_t) { return Start(true); }
  bool start_array(std::size_t) { return Start(false); }

  bool key(json::string_t& k) { return key_text(k); }
  bool key_text(std::string_view k) {
    Frame& f = stack_.back();
    switch (f.kind) {
      case Frame::kRecord: f.field = Match(*f.record, k); break;
      case Frame::kMap: f.key.assign(k); break;
      case Frame::kRaw: raw_->Key(k); break;
      default: break;
    }
    return true;
  }

  bool end_object() { return End(); }
  bool end_array() { return End(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag.
    std::string_view what = e.what();
    const auto close = what.find("] ");
    if (what.starts_with("[json.exception") && close != std::string_view::npos) {
      what.remove_prefix(close + 2);
    }
    return Failed("json: " + std::string(what));
  }

 private:
  struct Frame {
    enum Kind { kRecord, kList, kMap, kSkip, kRaw } kind = kSkip;
    bool object = false;                     // an object, not an array
    const TypeSpec* type = nullptr;          // kList, kMap
    void* target = nullptr;                  // the record, vector or map
    const RecordSpec* record = nullptr;      // kRecord: the record being read
    const FieldSpec* field = nullptr;        // kRecord: the field of the last key
    const RecordSpec* owner = nullptr;       // the record and field holding this,
    const FieldSpec* owner_field = nullptr;  // for failure texts
    std::string key;                         // kMap: the last key
    RawJSON* raw_target = nullptr;           // kRaw: set on the outermost frame
  };

  // The destination of the value that starts now.
  Slot Next() {
    if (stack_.empty()) {
      if (root_used_) return {nullptr, nullptr, nullptr, nullptr};
      root_used_ = true;
      return root_;
    }
    Frame& f = stack_.back();
    switch (f.kind) {
      case Frame::kRecord:
        if (f.field == nullptr) return {nullptr, nullptr, nullptr, nullptr};  // unknown key
        return {f.field->type, f.field->member(f.target), f.record, f.field};
      case Frame::kList: return {f.type->element, f.type->append(f.target), f.owner, f.owner_field};
      case Frame::kMap:
        return {f.type->element, f.type->slot(f.target, std::move(f.key)), f.owner, f.owner_field};
      default: return {nullptr, nullptr, nullptr, nullptr};
    }
  }

  // The plain value of a slot, inside its std::optional made present. For
  // an optional record, list or map that is a fresh one, so a repeated key
  // replaces the earlier value instead of merging into it.
  static void* Value(const Slot& s) {
    return s.type->optional ? s.type->emplace(s.target) : s.target;
  }

  // The exact key first; else the first field, in declaration order, whose
  // key differs only in letter case.
  static const FieldSpec* Match(const RecordSpec& r, std::string_view key) {
    for (const auto& f : r.fields) {
      if (f.key == key) return &f;
    }
    for (const auto& f : r.fields) {
      if (f.key.size() != key.size()) continue;
      std::size_t i = 0;
      while (i < key.size() && platform::AsciiLower(f.key[i]) == platform::AsciiLower(key[i])) ++i;
      if (i == key.size()) return &f;
    }
    return nullptr;
  }

  bool Integer(std::int64_t v, bool huge, std::uint64_t u) {
    // The number's text, needed only for raw values and failure texts.
    auto token = [&] { return huge ? std::to_string(u) : std::to_string(v); };
    if (raw_ != nullptr) return RawScalar(token());
    const Slot s = Next();
    if (s.type == nullptr) return true;
    switch (s.type->kind) {
      case Kind::kInt64:
        if (huge) return Fail(s, "number " + token());
        *static_cast<std::int64_t*>(Value(s)) = v;
        return true;
      case Kind::kInt32:
        if (huge || v < std::numeric_limits<std::int32_t>::min() ||
            v > std::numeric_limits<std::int32_t>::max()) {
          return Fail(s, "number " + token());
        }
        *static_cast<std::int32_t*>(Value(s)) = static_cast<std::int32_t>(v);
        return true;
      case Kind::kNumber:
        *static_cast<double*>(Value(s)) = huge ? static_cast<double>(u) : static_cast<double>(v);
        return true;
      case Kind::kRaw: return SetRaw(s, token());
      default: return Fail(s, "number");
    }
  }

  bool Start(bool object) {
    if (++depth_ > kMaxDepth) {
      return Failed("json: exceeds the maximum nesting depth of " + std::to_string(kMaxDepth));
    }
    Frame f;
    f.object = object;
    if (raw_ != nullptr) {
      object ? raw_->BeginObject() : raw_->BeginArray();
      f.kind = Frame::kRaw;
      stack_.push_back(std::move(f));
      return true;
    }
    const Slot s = Next();
    if (s.type != nullptr) {
      f.owner = s.record;
      f.owner_field = s.field;
      const Kind kind = s.type->kind;
      if (object && kind == Kind::kRecord) {
        f.kind = Frame::kRecord;
        f.record = s.type->record;
        f.target = Value(s);
      } else if (object && kind == Kind::kMap) {
        f.kind = Frame::kMap;
        f.type = s.type;
        f.target = Value(s);
      } else if (!object && kind == Kind::kList) {
        f.kind = Frame::kList;
        f.type = s.type;
        f.target = Value(s);
        s.type->clear(f.target);
      } else if (kind == Kind::kRaw) {
        f.kind = Frame::kRaw;
        f.raw_target = static_cast<RawJSON*>(Value(s));
        raw_writer_ = vt::json::Writer(0);
        raw_ = &raw_writer_;
        object ? raw_->BeginObject() : raw_->BeginArray();
      } else {
        return Fail(s, object ? "object" : "array");
      }
    }
    stack_.push_back(std::move(f));
    return true;
  }

  bool End() {
    --depth_;
    Frame& f = stack_.back();
    if (f.kind == Frame::kRaw) {
      f.object ? raw_->EndObject() : raw_->EndArray();
      if (f.raw_target != nullptr) {  // the raw value is complete
        f.raw_target->text = raw_->Take();
        raw_ = nullptr;
      }
    }
    stack_.pop_back();
    return true;
  }

  bool RawScalar(std::string_view encoded) {
    raw_->Raw(encoded);
    return true;
  }
  bool SetRaw(const Slot& s, std::string text) {
    static_cast<RawJSON*>(Value(s))->text = std::move(text);
    return true;
  }

  static std::string Where(const Slot& s) {
    if (s.record == nullptr || s.field == nullptr) return "json: ";
    return "json: field " + std::string(s.record->name) + "." + std::string(s.field->key) + ": ";
  }

  bool Fail(const Slot& s, std::string_view what) {
    std::string target = "value";
    if (s.record != nullptr && s.field != nullptr) {
      target = "field " + std::string(s.record->name) + "." + std::string(s.field->key);
    }
    return Failed("json: cannot unmarshal " + std::string(what) + " into " + target + " of type " +
                  std::string(s.type->name));
  }

  bool Failed(std::string message) {
    if (!failure_) failure_ = std::move(message);
    return false;
  }

  Slot root_;
  bool root_used_ = false;
  std::vector<Frame> stack_;
  std::size_t depth_ = 0;
  vt::json::Writer raw_writer_;
  vt::json::Writer* raw_ = nullptr;  // set while a raw value is being read
  std::optional<std::string> failure_;
};

}  // namespace

Result<void> DecodeValue(std::string_view text, const TypeSpec& type, void* target) {
  // The parser takes a NUL for the end of its input; whatever follows one
  // would go unread.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    return std::unexpected(
        Error{0, "json: invalid character NUL at offset " + std::to_string(nul)});
  }
  try {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const bool valid = platform::IsValidUtf8(text);
    if (valid) {
      Decoder quick(type, target);
      switch (ScanJson(text, quick)) {
        case ScanResult::kDone: return {};
        case ScanResult::kStopped:
          return std::unexpected(
              Error{0, quick.failure().value_or("json: cannot read the document")});
        case ScanResult::kUnsupported:
          // Read again from the start: the events seen so far repeat in the
          // same order and leave the target as a single reading would.
          break;
      }
    }
    Decoder decoder(type, target);
    const bool ok = valid ? json::sax_parse(begin, end, &decoder, json::input_format_t::json, true)
                          : json::sax_parse(Utf8Repair(begin, end), Utf8Repair(end, end), &decoder,
                                            json::input_format_t::json, true);
    if (!ok || decoder.failure()) {
      return std::unexpected(
          Error{0, decoder.failure().value_or("json: cannot read the document")});
    }
    return {};
  } catch (const std::bad_alloc&) {
    return std::unexpected(Error{0, "json: out of memory"});
  } catch (const std::exception& e) {
    return std::unexpected(Error{0, std::string("json: ") + e.what()});
  }
}

Result<void> DecodeRecord(std::string_view json_text, const RecordSpec& spec, void* record) {
  const TypeSpec type{.kind = Kind::kRecord, .name = spec.name, .record = &spec};
  return DecodeValue(json_text, type, record);
}

}  // namespace vt::models
