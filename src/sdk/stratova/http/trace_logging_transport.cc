/*
 * Turns an HTTP exchange into readable trace entries around the wrapped transport's call.
 * RoundTrip asks the hooks whether tracing is on, dumps the request, forwards it and, on success,
 * dumps the response with the elapsed time; the caller gets the inner result either way. The dump
 * and format functions only build text and share no state, while clocks, colour and output go
 * through TraceHooks. Entries reach the write hook unmasked, so hiding credentials is up to the
 * logger behind it.
 */
#include "sdk/stratova/http/trace_logging_transport.h"

#include <cstdio>

#include "platform/text.h"
#include "sdk/i18n/i18n.h"
#include "sdk/stratova/terminal/color.h"
#include "sdk/stratova/trace/trace.h"

namespace vt::sdk::stratova::http {
namespace {

constexpr std::string_view kMultipartHidden = "[MULTIPART/FORM-DATA CONTENT HIDDEN]";

// Joins texts by appending (GCC 12 warns wrongly about literal + string).
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::size_t n = 0;
  for (auto p : parts) n += p.size();
  std::string out;
  out.reserve(n);
  for (auto p : parts) out.append(p);
  return out;
}

// The request-target and the Host of an absolute URL.
void SplitURL(std::string_view url, std::string& host, std::string& target) {
  const auto parts = platform::SplitURL(url);
  // A URL that cannot be split is shown whole as the target; the host stays empty, which makes
  // DumpRequest leave out its Host line.
  if (!parts) {
    target = std::string(url);
    return;
  }
  host = std::string(parts->authority);
  std::string_view t = parts->tail;
  // The fragment is not part of an HTTP request-target: "/v1/x#top" becomes "/v1/x".
  if (const auto hash = t.find('#'); hash != std::string_view::npos) t = t.substr(0, hash);
  // The target must start with a slash, so an empty tail gives "/" and "?a=1" gives "/?a=1".
  target = t.empty() || t.front() != '/' ? Cat({"/", t}) : std::string(t);
}

// Appends the last two decimal digits, zero-padded: 7 gives "07". `v` must not be negative, since
// a negative remainder would yield characters below '0'.
void Two(std::string& out, int v) {
  out.push_back(static_cast<char>('0' + (v / 10) % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

}  // namespace

std::string DumpRequest(const platform::http::Request& request, bool with_body) {
  std::string host;
  std::string target;
  SplitURL(request.url, host, target);
  std::string out = request.method + " " + target + " HTTP/1.1\r\n";
  bool has_host = false;
  for (const auto& h : request.headers) has_host = has_host || h.name == "Host";
  if (!has_host && !host.empty()) out += "Host: " + host + "\r\n";
  // A POST, PUT or PATCH without a body still shows "Content-Length: 0", whereas a GET without one
  // shows no length at all.
  const bool has_length = !request.body.empty() || request.method == "POST" ||
                          request.method == "PUT" || request.method == "PATCH";
  if (has_length) out += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
  for (const auto& h : request.headers) out += h.name + ": " + h.value + "\r\n";
  out += "\r\n";
  if (with_body) out += request.body;
  return out;
}

std::string DumpResponse(const platform::http::Response& response) {
  std::string out = response.protocol + " " + std::to_string(response.status);
  if (!response.reason.empty()) out += " " + response.reason;
  out += "\r\n";
  for (const auto& h : response.headers) out += h.name + ": " + h.value + "\r\n";
  out += "\r\n";
  out += response.body;
  return out;
}

std::string FormatTimestamp(const platform::LocalTime& t) {
  const std::string year = std::to_string(t.year);
  // Pads the year to four digits, so 987 becomes "0987"; the size test keeps the unsigned
  // subtraction from wrapping for longer years.
  std::string out(year.size() < 4 ? 4 - year.size() : 0, '0');
  out += year;
  out.push_back('-');
  Two(out, t.month);
  out.push_back('-');
  Two(out, t.day);
  out.push_back('T');
  Two(out, t.hour);
  out.push_back(':');
  Two(out, t.minute);
  out.push_back(':');
  Two(out, t.second);
  if (t.utc_offset_seconds == 0) {
    out.push_back('Z');
    return out;
  }
  // The sign is split off first because Two needs non-negative values: -19800 gives off = 19800,
  // then 5 hours and 30 minutes, written "-05:30".
  const int off = t.utc_offset_seconds < 0 ? -t.utc_offset_seconds : t.utc_offset_seconds;
  out.push_back(t.utc_offset_seconds < 0 ? '-' : '+');
  Two(out, off / 3600);
  out.push_back(':');
  Two(out, (off / 60) % 60);
  return out;
}

std::string FormatElapsedMs(std::chrono::nanoseconds elapsed) {
  // Divides as a double so the fraction survives until %.0f rounds it: 1600000 ns is 1.6 and
  // prints "2", where integer division would give 1.
  const double ms = static_cast<double>(elapsed.count()) / 1e6;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", ms);
  return buf;
}

TraceHooks DefaultTraceHooks() {
  TraceHooks h;
  // The trace logger is read at every entry: the plug-in's trace set-up
  // replaces it after transports may already exist.
  h.write = [](std::string_view entry) { trace::TraceLogger().Print({std::string(entry)}); };
  h.header_color = [](std::string_view s) { return terminal::HeaderColor(s); };
  h.wall_now = [] { return std::chrono::system_clock::now(); };
  h.steady_now = [] { return std::chrono::steady_clock::now(); };
  h.to_local = [](std::chrono::system_clock::time_point t) { return platform::ToLocalTime(t); };
  h.enabled = [] { return !trace::TraceLogger().Discards(); };
  return h;
}

void TraceLoggingTransport::Emit(const std::string& entry) const {
  if (hooks_.write) hooks_.write(entry);
}

std::expected<platform::http::Response, platform::http::Error> TraceLoggingTransport::RoundTrip(
    const platform::http::Request& request) {
  // Without a trace the dumps would only be masked and thrown away: for a
  // listing page that is a copy and a scan of the whole body.
  if (hooks_.enabled && !hooks_.enabled()) return rt_.RoundTrip(request);
  // The wall clock supplies the printed time and the steady clock the duration, which a clock
  // adjustment during the exchange would otherwise distort.
  const auto start_wall = hooks_.wall_now();
  const auto start = hooks_.steady_now();

  const auto type = platform::http::FindHeader(request.headers, "Content-Type");
  const bool multipart = type && type->find("multipart/form-data") != std::string_view::npos;
  // Written before the request is sent, so an exchange that fails or hangs still leaves its
  // request in the trace.
  Emit(Cat({"\n", hooks_.header_color(i18n::T("REQUEST:")), " [",
            FormatTimestamp(hooks_.to_local(start_wall)), "]\n", DumpRequest(request, !multipart),
            "\n"}));
  // The placeholder is an entry of its own, following a request dumped with headers only;
  // `request` itself is forwarded with its body.
  if (multipart) Emit(Cat({kMultipartHidden, "\n"}));

  auto result = rt_.RoundTrip(request);
  if (result) {
    // Both clocks are read before the response is dumped, so the cost of building that text is not
    // counted as elapsed time.
    const auto now_wall = hooks_.wall_now();
    const auto now = hooks_.steady_now();
    Emit(Cat({"\n", hooks_.header_color(i18n::T("RESPONSE:")), " [",
              FormatTimestamp(hooks_.to_local(now_wall)), "] ",
              hooks_.header_color(i18n::T("Elapsed:")), " ", FormatElapsedMs(now - start), "ms\n",
              DumpResponse(*result), "\n"}));
  }
  return result;
}

}  // namespace vt::sdk::stratova::http
