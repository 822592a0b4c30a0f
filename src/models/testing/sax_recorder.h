#pragma once
// Writes down every event of a JSON reader (nlohmann-json's SAX interface)
// as one line each, so that two readers of the same text can be compared;
// with a limit, refuses the event after the limit as a handler that stops
// the reading would.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

namespace vt::models::testing {

class SaxRecorder {
 public:
  using json = nlohmann::json;

  explicit SaxRecorder(std::size_t limit = std::numeric_limits<std::size_t>::max())
      : limit_(limit) {}

  const std::string& log() const { return log_; }

  bool null() { return Add("null"); }
  bool boolean(bool v) { return Add(v ? "true" : "false"); }
  bool number_integer(json::number_integer_t v) { return Add("int " + std::to_string(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return Add("uint " + std::to_string(v)); }
  bool number_float(json::number_float_t, const json::string_t& token) {
    return Add("float " + token);
  }
  bool string(json::string_t& v) { return Add("string " + json(v).dump()); }
  bool binary(json::binary_t&) { return Add("binary"); }
  bool start_object(std::size_t n) { return Add("{ " + std::to_string(n)); }
  bool end_object() { return Add("}"); }
  bool start_array(std::size_t n) { return Add("[ " + std::to_string(n)); }
  bool end_array() { return Add("]"); }
  bool key(json::string_t& k) { return Add("key " + json(k).dump()); }
  // The quick reader's forms of the two.
  bool string_text(std::string_view v) {
    std::string s(v);
    return string(s);
  }
  bool key_text(std::string_view k) {
    std::string s(k);
    return key(s);
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    log_ += "parse error\n";
    return false;
  }

 private:
  bool Add(const std::string& event) {
    if (count_++ == limit_) {
      log_ += "stop\n";
      return false;
    }
    log_ += event;
    log_ += '\n';
    return true;
  }

  std::size_t limit_;
  std::size_t count_ = 0;
  std::string log_;
};

}  // namespace vt::models::testing
