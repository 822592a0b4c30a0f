/*
 * Turns print calls into finished log entries and chooses where they go. The print methods of
 * LineLogger differ only in how they build the text; all of them end in Entry, which masks it and
 * hands it to the write function. The sinks made here keep references to the output or file system
 * they were given, so those must outlive the logger.
 */
#include "sdk/stratova/trace/trace.h"

#include "platform/text.h"
#include "sdk/i18n/i18n.h"
#include "sdk/stratova/trace/sanitize.h"

namespace vt::sdk::stratova::trace {
namespace {

std::string PrintForm(const FormatArgs& values) {
  std::string out;
  for (size_t k = 0; k < values.size(); ++k) {
    // The values 1, 2, "x", 3 give "1 2x3": a text on either side suppresses the blank.
    if (k > 0 && !values[k - 1].IsText() && !values[k].IsText()) out.push_back(' ');
    out += terminal::DefaultForm(values[k]);
  }
  return out;
}

std::unique_ptr<LineLogger> StderrLogger(terminal::Output& err) {
  return std::make_unique<LineLogger>([&err](std::string_view entry) { err.Write(entry); });
}

struct Global {
  std::unique_ptr<Printer> logger = std::make_unique<NullLogger>();
};

Global& TheGlobal() {
  static Global* g = new Global;  // entries may be written on the way out
  return *g;
}

}  // namespace

void LineLogger::Entry(std::string_view text) {
  // Masking comes before the line break is checked because it can swallow the break: "token=abc\n"
  // is masked to its end. It also runs outside the lock, which guards the write alone.
  std::string entry = Sanitize(text);
  if (entry.empty() || entry.back() != '\n') entry.push_back('\n');
  std::lock_guard lock(mu_);
  write_(entry);
}

void LineLogger::Print(const FormatArgs& values) { Entry(PrintForm(values)); }

void LineLogger::Printf(std::string_view format, const FormatArgs& values) {
  Entry(terminal::Sprintf(format, values));
}

void LineLogger::Println(const FormatArgs& values) {
  std::string text;
  for (size_t k = 0; k < values.size(); ++k) {
    if (k > 0) text.push_back(' ');
    text += terminal::DefaultForm(values[k]);
  }
  text.push_back('\n');
  Entry(text);
}

std::unique_ptr<Printer> NewLogger(std::string_view setting) {
  return NewLogger(setting, platform::DiskFileSystem(), terminal::ConsoleErr());
}

std::unique_ptr<Printer> NewLogger(std::string_view setting, platform::FileSystem& fs,
                                   terminal::Output& err) {
  const std::string lowered = platform::AsciiLower(setting);
  if (lowered.empty() || lowered == "false") return std::make_unique<NullLogger>();
  if (lowered == "true") return StderrLogger(err);
  return NewFileLogger(std::string(setting), fs, err);
}

std::unique_ptr<PrinterCloser> NewFileLogger(const std::string& path, platform::FileSystem& fs,
                                             terminal::Output& err) {
  // Opening with nothing to append creates a missing file with mode 0600 and
  // tells whether entries can reach it.
  if (auto opened = fs.AppendFile(path, "", platform::kPrivateFileMode); !opened) {
    auto logger = StderrLogger(err);
    // Entry takes the notice as it is, so a percent sign in the path is not read as a format.
    logger->Entry(
        sdk::i18n::T("An error occurred when creating log file '{{.Path}}':\n{{.Error}}\n\n",
                     {{"Path", path}, {"Error", opened.error().message}}));
    return logger;
  }
  return std::make_unique<LineLogger>([&fs, path](std::string_view entry) {
    // A failed write loses the entry; the command goes on.
    (void)fs.AppendFile(path, entry, platform::kPrivateFileMode);
  });
}

Printer& TraceLogger() { return *TheGlobal().logger; }

// Replacing the sink destroys the former one, so a reference from TraceLogger must not be kept
// across this call. Null becomes a NullLogger, which keeps the dereference there valid.
void SetTraceLogger(std::unique_ptr<Printer> logger) {
  TheGlobal().logger = logger ? std::move(logger) : std::make_unique<NullLogger>();
}

}  // namespace vt::sdk::stratova::trace
