#pragma once
// A quick reader for the JSON the API sends: the common forms only (objects,
// arrays, strings with every escape, integers of up to 18 digits, literals),
// handing the same events in the same order as nlohmann-json's SAX parser.
// Anything else -- a fraction or exponent, a longer integer, a byte-order
// mark, any syntax error -- ends the scan as unsupported, and the caller
// reads the text again with nlohmann-json, which then decides, with its own
// error texts. The library's lexer costs several times this per byte, and a
// page of a listing is mostly long strings.
//
// The text must be valid UTF-8 (the caller checks it first): bytes of
// strings are passed through without a second look.
//
// Strings and keys are handed over as views, into the text itself when they
// hold no escape: a reader that only compares a key, or copies a string
// into its record, copies nothing before that.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "json/plain_run.h"
#include "platform/text.h"

namespace vt::models {

enum class ScanResult {
  kDone,         // the whole text was read and every event accepted
  kStopped,      // an event handler returned false
  kUnsupported,  // not read here: nlohmann-json must read the text
};

// `Sax` has nlohmann-json's SAX interface for the other events (null,
// boolean, number_integer, number_unsigned, start_object, end_object,
// start_array, end_array), and takes strings and keys as
// string_text(std::string_view) and key_text(std::string_view), the view
// valid during the call; number_float, binary and parse_error are never
// called.
template <class Sax>
ScanResult ScanJson(std::string_view text, Sax& sax);

namespace json_scan_detail {

constexpr std::size_t kUnknownSize = static_cast<std::size_t>(-1);

class Scanner {
 public:
  explicit Scanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  void SkipBlanks() {
    while (p_ != end_ && platform::IsJsonSpace(*p_)) ++p_;
  }
  bool AtEnd() const { return p_ == end_; }
  char Peek() const { return *p_; }
  void Advance() { ++p_; }

  // The literal `word` (its first letter already seen) in full.
  bool Literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size()) return false;
    if (std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  // A string after its opening quote: `out` views it in the text when it
  // holds no escape, else in `buffer`, where it is unescaped.
  bool String(std::string& buffer, std::string_view& out) {
    const char* start = p_;
    p_ = json::PlainRunEnd<json::PlainBytes::kRead>(p_, end_);
    if (p_ != end_ && *p_ == '"') {
      out = std::string_view(start, static_cast<std::size_t>(p_ - start));
      ++p_;
      return true;
    }
    buffer.assign(start, static_cast<std::size_t>(p_ - start));
    for (;;) {
      if (p_ == end_) return false;
      const char c = *p_++;
      if (c == '"') {
        out = buffer;
        return true;
      }
      if (c != '\\') return false;  // a control character
      if (p_ == end_) return false;
      switch (*p_++) {
        case '"': buffer.push_back('"'); break;
        case '\\': buffer.push_back('\\'); break;
        case '/': buffer.push_back('/'); break;
        case 'b': buffer.push_back('\b'); break;
        case 'f': buffer.push_back('\f'); break;
        case 'n': buffer.push_back('\n'); break;
        case 'r': buffer.push_back('\r'); break;
        case 't': buffer.push_back('\t'); break;
        case 'u':
          if (!Unicode(buffer)) return false;
          break;
        default: return false;
      }
      const char* run = p_;
      p_ = json::PlainRunEnd<json::PlainBytes::kRead>(p_, end_);
      buffer.append(run, static_cast<std::size_t>(p_ - run));
    }
  }

  // An integer of at most 18 digits, which both of int64 and uint64 hold;
  // `negative` tells which of the two events it makes.
  bool Integer(std::int64_t& value, bool& negative) {
    negative = false;
    if (*p_ == '-') {
      negative = true;
      ++p_;
    }
    const char* digits = p_;
    std::int64_t v = 0;
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9') {
      if (p_ - digits == 18) return false;
      v = v * 10 + (*p_ - '0');
      ++p_;
    }
    const auto n = p_ - digits;
    if (n == 0 || (n > 1 && *digits == '0')) return false;
    if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')) return false;
    value = negative ? -v : v;
    return true;
  }

 private:
  // \u and four hex digits (the backslash and u already read), with the low
  // half that a high surrogate needs.
  bool Unicode(std::string& out) {
    std::uint32_t cp = 0;
    if (!Hex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      p_ += 2;
      std::uint32_t low = 0;
      if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return true;
  }

  bool Hex4(std::uint32_t& cp) {
    if (end_ - p_ < 4) return false;
    for (int i = 0; i < 4; ++i) {
      const int h = platform::HexDigitValue(*p_++);
      if (h < 0) return false;
      cp = cp << 4 | static_cast<std::uint32_t>(h);
    }
    return true;
  }

  const char* p_;
  const char* end_;
};

}  // namespace json_scan_detail

template <class Sax>
ScanResult ScanJson(std::string_view text, Sax& sax) {
  using json_scan_detail::kUnknownSize;
  if (!text.empty() && static_cast<unsigned char>(text.front()) == 0xEF) {
    return ScanResult::kUnsupported;  // perhaps a byte-order mark
  }
  json_scan_detail::Scanner in(text);
  // The open containers, innermost last: true for an object. An explicit
  // stack, so that nesting depth costs memory, not the call stack.
  std::vector<bool> open;
  std::string buffer;  // strings with escapes, unescaped
  std::string_view view;
  const auto stopped = ScanResult::kStopped;
  const auto unsupported = ScanResult::kUnsupported;

  for (;;) {
    // A value.
    in.SkipBlanks();
    if (in.AtEnd()) return unsupported;
    bool ok = true;
    bool opened = false;  // a container with elements to come
    switch (in.Peek()) {
      case '{':
      case '[': {
        const bool object = in.Peek() == '{';
        in.Advance();
        if (!(object ? sax.start_object(kUnknownSize) : sax.start_array(kUnknownSize))) {
          return stopped;
        }
        in.SkipBlanks();
        if (!in.AtEnd() && in.Peek() == (object ? '}' : ']')) {
          in.Advance();
          ok = object ? sax.end_object() : sax.end_array();
        } else {
          open.push_back(object);
          opened = true;
        }
        break;
      }
      case '"':
        in.Advance();
        if (!in.String(buffer, view)) return unsupported;
        ok = sax.string_text(view);
        break;
      case 't':
        if (!in.Literal("true")) return unsupported;
        ok = sax.boolean(true);
        break;
      case 'f':
        if (!in.Literal("false")) return unsupported;
        ok = sax.boolean(false);
        break;
      case 'n':
        if (!in.Literal("null")) return unsupported;
        ok = sax.null();
        break;
      default: {
        const char c = in.Peek();
        if (c != '-' && (c < '0' || c > '9')) return unsupported;
        std::int64_t v = 0;
        bool negative = false;
        if (!in.Integer(v, negative)) return unsupported;
        ok = negative ? sax.number_integer(v) : sax.number_unsigned(static_cast<std::uint64_t>(v));
        break;
      }
    }
    if (!ok) return stopped;

    if (!opened) {
      // After a complete value: the end of the text, or a comma or the
      // closing of the containers around it.
      for (;;) {
        in.SkipBlanks();
        if (open.empty()) return in.AtEnd() ? ScanResult::kDone : unsupported;
        if (in.AtEnd()) return unsupported;
        const char c = in.Peek();
        in.Advance();
        if (c == ',') break;
        if (c != (open.back() ? '}' : ']')) return unsupported;
        if (!(open.back() ? sax.end_object() : sax.end_array())) return stopped;
        open.pop_back();
      }
    }
    if (open.back()) {  // in an object, a key comes before the value
      in.SkipBlanks();
      if (in.AtEnd() || in.Peek() != '"') return unsupported;
      in.Advance();
      if (!in.String(buffer, view)) return unsupported;
      if (!sax.key_text(view)) return stopped;
      in.SkipBlanks();
      if (in.AtEnd() || in.Peek() != ':') return unsupported;
      in.Advance();
    }
  }
}

}  // namespace vt::models
