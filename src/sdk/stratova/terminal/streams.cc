/*
 * Connects the Output and Input interfaces to the process's standard streams through the platform
 * calls, and serves test input from a string. The string input keeps one read position, shared by
 * its plain and hidden reads, so the two can be mixed on the same text.
 */
#include "sdk/stratova/terminal/streams.h"

#include <algorithm>
#include <cstring>

#include "platform/console.h"

namespace vt::sdk::stratova::terminal {
namespace {

class ConsoleStream final : public Output {
 public:
  explicit ConsoleStream(platform::Stream s) : stream_(s) {}
  void Write(std::string_view data) override { (void)platform::WriteStream(stream_, data); }

 private:
  platform::Stream stream_;
};

class ConsoleInput final : public Input {
 public:
  platform::Result<size_t> Read(char* buf, size_t size) override {
    return platform::ReadStream(buf, size);
  }
  bool IsTerminal() override { return platform::IsTerminal(platform::Stream::kStdin); }
  platform::Result<std::optional<std::string>> ReadHiddenLine() override {
    return platform::ReadHiddenLine();
  }
};

}  // namespace

Output& ConsoleOut() {
  // Built at the first call and shared by all callers, who don't own it.
  static ConsoleStream out(platform::Stream::kStdout);
  return out;
}

Output& ConsoleErr() {
  static ConsoleStream err(platform::Stream::kStderr);
  return err;
}

Input& ConsoleIn() {
  static ConsoleInput in;
  return in;
}

platform::Result<size_t> StringInput::Read(char* buf, size_t size) {
  if (failure_) return std::unexpected(platform::Error{0, *failure_});
  // pos_ never passes the end of data_, so the subtraction can't wrap; at the end n is 0, which
  // means end of input.
  const size_t n = std::min(size, data_.size() - pos_);
  std::memcpy(buf, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

platform::Result<std::optional<std::string>> StringInput::ReadHiddenLine() {
  if (failure_) return std::unexpected(platform::Error{0, *failure_});
  if (pos_ >= data_.size()) return std::optional<std::string>{};
  // "ab\r\ncd" gives "ab" and moves pos_ to 4, then gives "cd" although no line end follows. An
  // empty line is an empty string, distinct from nullopt.
  size_t end = data_.find('\n', pos_);
  std::string line = data_.substr(pos_, end == std::string::npos ? std::string::npos : end - pos_);
  pos_ = end == std::string::npos ? data_.size() : end + 1;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return std::optional<std::string>{std::move(line)};
}

}  // namespace vt::sdk::stratova::terminal
