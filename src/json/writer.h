#pragma once
// The one place that turns values into JSON text. The wire forms of this
// program (metadata answer, configuration files, request bodies, --json
// output) escape <, > and & and write numbers in the shortest round-trip
// form, which nlohmann-json's own dump does not; it is used for reading only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vt::json {

// Appends `s` as a JSON string literal: \" \\ \n \r \t, other control
// characters as \u00xx, < > & as \u003c \u003e \u0026; the C1 controls, the
// bidirectional controls (U+202A-U+202E, U+2066-U+2069), U+2028 and U+2029
// escaped, so that no reader's terminal acts on them; every byte outside
// valid UTF-8 as \ufffd.
void AppendQuoted(std::string& out, std::string_view s);
std::string Quote(std::string_view s);

// The shortest text that reads back to `v`: plain decimal when |v| is 0 or in
// [1e-6, 1e21), otherwise exponent form such as 1e+21 or 1e-7. nullopt for a
// value JSON cannot hold (NaN, infinities).
std::optional<std::string> FormatDouble(double v);

// The failure text of a document that holds a number JSON cannot hold.
inline constexpr std::string_view kNonFiniteNumberError =
    "json: unsupported value: NaN or infinite number";

// A streaming writer. With indent 0 the text is compact; otherwise every
// member and element goes on its own line, indented by `indent` blanks per
// level, with ": " after keys; empty containers stay "{}" and "[]".
class Writer {
 public:
  explicit Writer(int indent = 0) : indent_(indent) {}

  Writer& BeginObject();
  Writer& EndObject();
  Writer& BeginArray();
  Writer& EndArray();
  Writer& Key(std::string_view k);
  // A key already written as AppendQuoted writes it (quotes included), as
  // the generated records hold their keys.
  Writer& QuotedKey(std::string_view quoted);
  Writer& String(std::string_view s);
  Writer& Int(int64_t v);
  Writer& Uint(uint64_t v);
  // Fails (returns false, writes nothing) for a non-finite value.
  bool Double(double v);
  Writer& Bool(bool v);
  Writer& Null();
  // An already encoded JSON value, inserted as it is.
  Writer& Raw(std::string_view encoded);

  const std::string& str() const { return out_; }
  // The text written so far, handed over; the writer goes on after it
  // with its containers still open, so a long document can leave in parts.
  std::string Take() {
    std::string text;
    text.swap(out_);
    return text;
  }
  void Reserve(std::size_t bytes) { out_.reserve(bytes); }

 private:
  void BeforeValue();
  void Newline(size_t depth);

  struct Frame {
    bool is_object;
    bool empty = true;
  };
  int indent_;
  std::string out_;
  std::vector<Frame> stack_;
  bool after_key_ = false;
};

// Writes a parsed document in the forms above; `sort_keys` orders object
// members by byte order of their keys (last duplicate wins as parsed).
// nullopt when the document holds a non-finite number. Any depth is
// written without recursion.
std::optional<std::string> Dump(const nlohmann::ordered_json& v, int indent = 0,
                                bool sort_keys = false);
// The same as one value written into `w`; false (and an unfinished
// document) for a non-finite number.
bool DumpInto(Writer& w, const nlohmann::ordered_json& v, bool sort_keys = false);

}  // namespace vt::json
