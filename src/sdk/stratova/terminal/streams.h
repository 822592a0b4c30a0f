#pragma once
// The terminal seam: everything the UI, the tables and the trace logger
// print goes to an Output, and every answer comes from an Input. The console
// ones sit on the process's standard streams; the string ones serve tests.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace vt::sdk::stratova::terminal {

class Output {
 public:
  virtual ~Output() = default;
  // Writes `data` whole. The console ones leave a failure to the platform,
  // which keeps it for the end of the run (platform::StreamFailure).
  virtual void Write(std::string_view data) = 0;
};

class Input {
 public:
  virtual ~Input() = default;
  // Reads at most `size` bytes; 0 means end of input.
  virtual platform::Result<size_t> Read(char* buf, size_t size) = 0;
  // Whether the input is an interactive terminal (then it echoes by itself
  // and can read without echo).
  virtual bool IsTerminal() = 0;
  // One line without echo, kept as typed apart from its line end; nullopt at
  // end of input. An interrupt during the read restores the terminal and
  // ends the process with status 2.
  virtual platform::Result<std::optional<std::string>> ReadHiddenLine() = 0;
};

// Standard output and standard error. They pass text through unchanged; the
// console set-up of the platform makes colour sequences work on consoles
// that need it.
Output& ConsoleOut();
Output& ConsoleErr();
// Standard input.
Input& ConsoleIn();

// Collects everything written.
class StringOutput final : public Output {
 public:
  void Write(std::string_view data) override { text.append(data); }
  std::string text;
};

// Serves a fixed text; reads past its end give end of input.
class StringInput final : public Input {
 public:
  explicit StringInput(std::string data, bool terminal = false)
      : data_(std::move(data)), terminal_(terminal) {}
  platform::Result<size_t> Read(char* buf, size_t size) override;
  bool IsTerminal() override { return terminal_; }
  platform::Result<std::optional<std::string>> ReadHiddenLine() override;
  // Makes every later read fail with `message`.
  void FailReads(std::string message) { failure_ = std::move(message); }

 private:
  std::string data_;
  size_t pos_ = 0;
  bool terminal_;
  std::optional<std::string> failure_;
};

}  // namespace vt::sdk::stratova::terminal
