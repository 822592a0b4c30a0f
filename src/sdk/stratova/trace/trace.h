#pragma once
// The trace log: diagnostic entries of the runtime and the plug-in (HTTP
// dumps, failure notes). Off, standard error or a file, as the trace setting
// says. Every entry is written whole, with one line break at its end and no
// prefix or time stamp of its own, and with credentials masked.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/file.h"
#include "sdk/stratova/terminal/format.h"
#include "sdk/stratova/terminal/streams.h"

namespace vt::sdk::stratova::trace {

using terminal::FormatArgs;

class Printer {
 public:
  virtual ~Printer() = default;
  // The values' default forms one after another, a blank only between two
  // neighbours that are both not texts.
  virtual void Print(const FormatArgs& values) = 0;
  // The format filled printf-style.
  virtual void Printf(std::string_view format, const FormatArgs& values = {}) = 0;
  // The values with one blank between every two, and a line break.
  virtual void Println(const FormatArgs& values) = 0;
  // True for a sink that drops every entry, so that a caller can skip
  // building them.
  virtual bool Discards() const { return false; }
};

class PrinterCloser : public Printer {
 public:
  virtual platform::Result<void> Close() = 0;
};

class NullLogger final : public Printer {
 public:
  void Print(const FormatArgs&) override {}
  void Printf(std::string_view, const FormatArgs&) override {}
  void Println(const FormatArgs&) override {}
  bool Discards() const override { return true; }
};

// Writes each entry, masked and ending in one line break, through `write`
// in a single call under its own lock.
class LineLogger final : public PrinterCloser {
 public:
  explicit LineLogger(std::function<void(std::string_view)> write) : write_(std::move(write)) {}

  void Print(const FormatArgs& values) override;
  void Printf(std::string_view format, const FormatArgs& values = {}) override;
  void Println(const FormatArgs& values) override;
  // Entries reach their target one write at a time and nothing is held
  // open, so there is nothing to close.
  platform::Result<void> Close() override { return {}; }

  // One finished text as an entry, without any formatting.
  void Entry(std::string_view text);

 private:
  std::mutex mu_;
  std::function<void(std::string_view)> write_;
};

// The sink of a trace setting, compared after lower-casing: "" or "false"
// is off, "true" is standard error, anything else a file path used exactly
// as given.
std::unique_ptr<Printer> NewLogger(std::string_view setting);
std::unique_ptr<Printer> NewLogger(std::string_view setting, platform::FileSystem& fs,
                                   terminal::Output& err);

// A sink appending to `path` (a new file gets mode 0600). When the file
// cannot be opened the notice "An error occurred when creating log file ..."
// goes to `err`, and so do all entries.
std::unique_ptr<PrinterCloser> NewFileLogger(const std::string& path, platform::FileSystem& fs,
                                             terminal::Output& err);

// The process-wide sink: silent until the plug-in's trace set-up replaces it.
Printer& TraceLogger();
void SetTraceLogger(std::unique_ptr<Printer> logger);

}  // namespace vt::sdk::stratova::trace
