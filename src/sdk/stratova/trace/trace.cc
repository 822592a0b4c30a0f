#include "sdk/stratova/trace/trace.h"

#include "sdk/i18n/i18n.h"

namespace vt::sdk::stratova::trace {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool StartsWithNoCase(std::string_view s, size_t at, std::string_view lower_word) {
  if (s.size() - at < lower_word.size()) return false;
  for (size_t k = 0; k < lower_word.size(); ++k) {
    char c = s[at + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_word[k]) return false;
  }
  return true;
}

// Header lines: (?m)^(Authorization|X-Auth\S*): .*
std::string MaskHeaders(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t line = 0;
  while (line <= s.size()) {
    const size_t nl = s.find('\n', line);
    const size_t end = nl == std::string_view::npos ? s.size() : nl;
    const std::string_view l = s.substr(line, end - line);
    std::string_view name;
    if (l.starts_with("Authorization: ")) {
      name = "Authorization";
    } else if (l.starts_with("X-Auth")) {
      size_t e = 6;
      while (e < l.size() && l[e] != ' ' && l[e] != '\t' && l[e] != '\n' && l[e] != '\f' && l[e] != '\r') ++e;
      if (e > 6 && l[e - 1] == ':' && e < l.size() && l[e] == ' ') name = l.substr(0, e - 1);
    }
    if (!name.empty()) {
      out.append(name).append(": ").append(kPrivateDataHidden);
    } else {
      out.append(l);
    }
    if (nl == std::string_view::npos) break;
    out.push_back('\n');
    line = nl + 1;
  }
  return out;
}

// Form fields: (?i)(password|token|apikey|passcode)=[^&]*(&|$)
std::string MaskFormFields(std::string_view s) {
  static constexpr std::string_view kWords[] = {"password", "token", "apikey", "passcode"};
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t matched = 0;
    for (std::string_view w : kWords) {
      if (StartsWithNoCase(s, i, w) && i + w.size() < s.size() && s[i + w.size()] == '=') {
        matched = w.size();
        break;
      }
    }
    if (matched == 0) {
      out.push_back(s[i++]);
      continue;
    }
    out.append(s.substr(i, matched)).append("=").append(kPrivateDataHidden);
    const size_t amp = s.find('&', i + matched + 1);
    if (amp == std::string_view::npos) break;
    out.push_back('&');
    i = amp + 1;
  }
  return out;
}

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// JSON members whose key holds password, token or apikey with no "_" after
// it, and whose value is a string: (?i)"([^"]*(password|token|apikey)[^"_]*)":\s*"
// followed by the string's value up to its closing quotation mark.
std::string MaskJsonMembers(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '"') {
      out.push_back(s[i++]);
      continue;
    }
    // The key runs to the next quotation mark, which must be followed by ":".
    const size_t q = s.find('"', i + 1);
    if (q == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    const std::string_view key = s.substr(i + 1, q - i - 1);
    const size_t underscore = key.rfind('_');
    const std::string tail = Lower(underscore == std::string_view::npos ? key : key.substr(underscore + 1));
    const bool secret = tail.find("password") != std::string::npos || tail.find("token") != std::string::npos ||
                        tail.find("apikey") != std::string::npos;
    size_t end = std::string_view::npos;
    if (secret && q + 1 < s.size() && s[q + 1] == ':') {
      size_t p = q + 2;
      while (p < s.size() && IsJsonSpace(s[p])) ++p;
      if (p < s.size() && s[p] == '"') {
        // The value is the whole string literal, escapes included; one cut
        // off by the end of the dump is masked to the end.
        end = s.size();
        for (size_t k = p + 1; k < s.size(); ++k) {
          if (s[k] == '\\') {
            ++k;
          } else if (s[k] == '"') {
            end = k + 1;
            break;
          }
        }
      }
    }
    if (end == std::string_view::npos) {
      out.push_back(s[i++]);
      continue;
    }
    out.append("\"").append(key).append("\":\"").append(kPrivateDataHidden).append("\"");
    i = end;
  }
  return out;
}

std::string PrintForm(const FormatArgs& values) {
  std::string out;
  for (size_t k = 0; k < values.size(); ++k) {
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

std::unique_ptr<Printer> NewLogger(std::string_view setting, platform::FileSystem& fs, terminal::Output& err) {
  const std::string lowered = Lower(setting);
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
    logger->Entry(sdk::i18n::T("An error occurred when creating log file '{{.Path}}':\n{{.Error}}\n\n",
                               {{"Path", path}, {"Error", opened.error().message}}));
    return logger;
  }
  return std::make_unique<LineLogger>([&fs, path](std::string_view entry) {
    // A failed write loses the entry; the command goes on.
    (void)fs.AppendFile(path, entry, platform::kPrivateFileMode);
  });
}

Printer& TraceLogger() { return *TheGlobal().logger; }

void SetTraceLogger(std::unique_ptr<Printer> logger) {
  TheGlobal().logger = logger ? std::move(logger) : std::make_unique<NullLogger>();
}

std::string Sanitize(std::string_view text) { return MaskJsonMembers(MaskFormFields(MaskHeaders(text))); }

}  // namespace vt::sdk::stratova::trace
