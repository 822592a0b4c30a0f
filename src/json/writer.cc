/*
 * Builds JSON text by appending to one string in a single pass. Before a key or value is appended,
 * BeforeValue looks at the stack of open containers and the pending-key flag to decide on a comma
 * and a line break. Strings go through AppendQuoted and doubles through FormatDouble. The dump
 * functions walk a parsed document with a stack of their own and drive the same Writer, so both
 * routes give the same forms. Begin and end calls must pair up, and a key must be followed by its
 * value.
 */
#include "json/writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "json/plain_run.h"
#include "platform/text.h"

namespace vt::json {
namespace {

// Four digits suffice: the callers pass nothing above U+2069, so no surrogate pair is needed.
void AppendHexEscape(std::string& out, unsigned v) {
  out += "\\u";
  platform::AppendHexDigits(out, v, 4);
}

}  // namespace

void AppendQuoted(std::string& out, std::string_view s) {
  out.push_back('"');
  const char* const end = s.data() + s.size();
  const char* p = s.data();
  for (;;) {
    const char* run = PlainRunEnd<PlainBytes::kWrite>(p, end);
    out.append(p, static_cast<size_t>(run - p));
    if (run == end) break;
    const size_t i = static_cast<size_t>(run - s.data());
    const unsigned char c = static_cast<unsigned char>(*run);
    if (c >= 0x80) {
      char32_t cp;
      const size_t len = platform::Utf8SequenceAt(s, i, cp);
      if (len == 0) {
        out += "\\ufffd";
        p = run + 1;
      } else {
        // Other valid characters keep their UTF-8 bytes: U+00A0, just past the C1 range, is copied
        // as it is.
        if (cp == 0x2028 || cp == 0x2029 || (cp >= 0x80 && cp <= 0x9f) ||
            (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069)) {
          AppendHexEscape(out, static_cast<unsigned>(cp));
        } else {
          out.append(run, len);
        }
        p = run + len;
      }
      continue;
    }
    if (const std::string_view escape = platform::ShortEscape(*run); !escape.empty()) {
      out += escape;
    } else {
      AppendHexEscape(out, c);  // the other controls, < > &
    }
    p = run + 1;
  }
  out.push_back('"');
}

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  AppendQuoted(out, s);
  return out;
}

std::optional<std::string> FormatDouble(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  // The shortest digits that read back to `v`, as d.ddde±x; the plain form
  // is then laid out from those digits, so large values come out as
  // 18446744073709552000 rather than their exact binary expansion.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  if (ec != std::errc{}) return std::nullopt;
  const std::string_view sci(buf, static_cast<size_t>(end - buf));
  const size_t e_pos = sci.find('e');
  std::string_view mantissa = sci.substr(0, e_pos);
  int exponent = 0;
  // from_chars accepts a minus sign but no plus, so a plus is stepped over: e+19 reads as 19, e-05
  // as -5.
  std::from_chars(sci.data() + e_pos + (sci[e_pos + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                  exponent);
  std::string out;
  // The sign is taken from the text, not from a comparison with 0, so negative zero comes out as
  // -0.
  if (!mantissa.empty() && mantissa.front() == '-') {
    out.push_back('-');
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits.push_back(c);
  }
  const double a = std::fabs(v);
  // Zero is tested apart because it lies below 1e-6 yet belongs to the plain form.
  if (a == 0 || (a >= 1e-6 && a < 1e21)) {
    const int point = exponent + 1;  // digits before the decimal point
    // Below 1: 2.5e-05 has digits 25 and point -4, so four zeros go before them, giving 0.000025.
    if (point <= 0) {
      out += "0.";
      out.append(static_cast<size_t>(-point), '0');
      out += digits;
    } else if (static_cast<size_t>(point) >= digits.size()) {
      // No digit falls after the point: 1.8446744073709552e+19 has 17 digits and point 20, so
      // three zeros follow.
      out += digits;
      out.append(static_cast<size_t>(point) - digits.size(), '0');
    } else {
      // The point falls among the digits: 123456789125 with point 9 gives 123456789.125.
      out.append(digits, 0, static_cast<size_t>(point));
      out.push_back('.');
      out.append(digits, static_cast<size_t>(point));
    }
    return out;
  }
  // Exponent form with as few exponent digits as possible: 1e-7, 1e+21.
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  out += exponent < 0 ? "e-" : "e+";
  // Printing the exponent as a plain number drops the leading zero to_chars writes, so e-07
  // becomes e-7.
  out += std::to_string(exponent < 0 ? -exponent : exponent);
  return out;
}

void Writer::Newline(size_t depth) {
  // A line break and the blanks after it come from one prepared run, in
  // as few appends as the depth needs.
  static constexpr std::string_view kRun =
      "\n                                                                "
      "                                                                ";
  size_t blanks = depth * static_cast<size_t>(indent_);
  const size_t first = std::min(blanks, kRun.size() - 1);
  out_.append(kRun.data(), first + 1);
  blanks -= first;
  // Reached with blanks left only when the indent is longer than the run; starting one past its
  // line break keeps a second break out.
  while (blanks > 0) {
    const size_t n = std::min(blanks, kRun.size() - 1);
    out_.append(kRun.data() + 1, n);
    blanks -= n;
  }
}

// A value right after its key gets no separator, since Key has already written the comma and line
// break for the pair. Elsewhere the first item of a container only clears `empty`, and later ones
// put a comma first.
void Writer::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (stack_.empty()) return;
  Frame& f = stack_.back();
  if (!f.empty) out_.push_back(',');
  f.empty = false;
  if (indent_ > 0) Newline(stack_.size());
}

Writer& Writer::BeginObject() {
  BeforeValue();
  out_.push_back('{');
  stack_.push_back(Frame{true});
  return *this;
}

// `empty` must be read before the frame is popped, and the pop must come before Newline, so that
// the brace lines up with the line that opened the object.
Writer& Writer::EndObject() {
  const bool empty = stack_.back().empty;
  stack_.pop_back();
  if (!empty && indent_ > 0) Newline(stack_.size());
  out_.push_back('}');
  return *this;
}

Writer& Writer::BeginArray() {
  BeforeValue();
  out_.push_back('[');
  // The false says "not an object"; `empty` keeps its default of true.
  stack_.push_back(Frame{false});
  return *this;
}

Writer& Writer::EndArray() {
  const bool empty = stack_.back().empty;
  stack_.pop_back();
  if (!empty && indent_ > 0) Newline(stack_.size());
  out_.push_back(']');
  return *this;
}

Writer& Writer::Key(std::string_view k) {
  BeforeValue();
  AppendQuoted(out_, k);
  out_ += indent_ > 0 ? ": " : ":";
  after_key_ = true;
  return *this;
}

Writer& Writer::QuotedKey(std::string_view quoted) {
  BeforeValue();
  out_.append(quoted);
  out_ += indent_ > 0 ? ": " : ":";
  after_key_ = true;
  return *this;
}

Writer& Writer::String(std::string_view s) {
  BeforeValue();
  AppendQuoted(out_, s);
  return *this;
}

Writer& Writer::Int(int64_t v) {
  BeforeValue();
  // An int64_t takes at most 20 characters with its sign, so the buffer always suffices and `ec`
  // needs no check.
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, end);
  return *this;
}

Writer& Writer::Uint(uint64_t v) {
  BeforeValue();
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, end);
  return *this;
}

bool Writer::Double(double v) {
  // Formatting comes before BeforeValue so that a refused number leaves no stray comma or line
  // break.
  auto text = FormatDouble(v);
  if (!text) return false;
  BeforeValue();
  out_ += *text;
  return true;
}

Writer& Writer::Bool(bool v) {
  BeforeValue();
  out_ += v ? "true" : "false";
  return *this;
}

Writer& Writer::Null() {
  BeforeValue();
  out_ += "null";
  return *this;
}

Writer& Writer::Raw(std::string_view encoded) {
  BeforeValue();
  out_.append(encoded);
  return *this;
}

namespace {

using Doc = nlohmann::ordered_json;

// A container being written: its members (key null in an array) and the
// next to write. Kept on a heap stack so that the depth of a document read
// from outside cannot overflow the call stack.
struct DumpFrame {
  bool is_object;
  // These point into the document, which must stay alive and unchanged while the frame is in use.
  std::vector<std::pair<const std::string*, const Doc*>> items;
  size_t next = 0;
};

// Writes a scalar; false for a non-finite number. Containers open a frame.
bool DumpScalar(Writer& w, const Doc& v) {
  using V = Doc::value_t;
  switch (v.type()) {
    case V::null:
    case V::discarded: w.Null(); return true;
    case V::boolean: w.Bool(v.get<bool>()); return true;
    case V::number_integer: w.Int(v.get<int64_t>()); return true;
    // Kept apart from the signed case because values above 9223372036854775807 do not fit int64_t.
    case V::number_unsigned: w.Uint(v.get<uint64_t>()); return true;
    case V::number_float: return w.Double(v.get<double>());
    case V::string: w.String(v.get_ref<const std::string&>()); return true;
    case V::binary: w.Null(); return true;
    case V::array:
    case V::object: break;
  }
  return false;
}

// Writes the opening bracket and lists the members, so that the walk can resume at `next` after a
// nested container. Sorting moves only the pointers; the document keeps its order.
DumpFrame Open(Writer& w, const Doc& v, bool sort_keys) {
  DumpFrame f{v.is_object(), {}, 0};
  f.items.reserve(v.size());
  if (v.is_array()) {
    w.BeginArray();
    for (const auto& e : v) f.items.emplace_back(nullptr, &e);
    return f;
  }
  w.BeginObject();
  for (auto it = v.begin(); it != v.end(); ++it) f.items.emplace_back(&it.key(), &it.value());
  if (sort_keys) {
    std::stable_sort(f.items.begin(), f.items.end(),
                     [](const auto& a, const auto& b) { return *a.first < *b.first; });
  }
  return f;
}

bool DumpValue(Writer& w, const Doc& root, bool sort_keys) {
  if (!root.is_array() && !root.is_object()) return DumpScalar(w, root);
  std::vector<DumpFrame> stack;
  stack.push_back(Open(w, root, sort_keys));
  while (!stack.empty()) {
    DumpFrame& top = stack.back();
    if (top.next == top.items.size()) {
      top.is_object ? w.EndObject() : w.EndArray();
      stack.pop_back();
      continue;
    }
    // The pair is copied and `next` advanced before Open's frame is pushed, because that push may
    // move the frames and leave `top` dangling.
    const auto [key, value] = top.items[top.next++];
    if (key != nullptr) w.Key(*key);
    if (value->is_array() || value->is_object()) {
      stack.push_back(Open(w, *value, sort_keys));
    } else if (!DumpScalar(w, *value)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// `w` may already be inside a container or just after a key; the first call on it then places the
// separator.
bool DumpInto(Writer& w, const nlohmann::ordered_json& v, bool sort_keys) {
  return DumpValue(w, v, sort_keys);
}

std::optional<std::string> Dump(const nlohmann::ordered_json& v, int indent, bool sort_keys) {
  Writer w(indent);
  if (!DumpInto(w, v, sort_keys)) return std::nullopt;
  return w.Take();
}

}  // namespace vt::json
