// The system transport over libcurl. libcurl is opened with the dynamic
// loader on the first request, not linked: it pulls in some thirty further
// shared libraries, and most runs of this program (the metadata request,
// commands that fail before their first request) never need them.

#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/file.h"
#include "platform/http/proxy.h"
#include "platform/http/request_checks.h"
#include "platform/http/transport.h"
#include "platform/shared_library.h"
#include "platform/text.h"

namespace vt::platform::http {
namespace {

constexpr const char* kLibraryName = "libcurl.so.4";
constexpr const char* kCaDirectory = "/etc/ssl/certs";

// OpenSSL's X509_V_ERR_* codes that mean "no trusted root for this chain".
bool IsUnknownAuthority(long verify_result) {
  switch (verify_result) {
    case 2:   // unable to get issuer certificate
    case 18:  // self-signed certificate
    case 19:  // self-signed certificate in chain
    case 20:  // unable to get local issuer certificate
    case 21:  // unable to verify the first certificate
    case 27:  // certificate not trusted
      return true;
    default: return false;
  }
}
constexpr long kHostnameMismatch = 62;
constexpr long kIpAddressMismatch = 64;

struct CurlApi {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_reset)(CURL*);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

struct Loaded {
  CurlApi api{};
  std::string error;  // set when loading failed
};

template <class F>
bool Resolve(SharedLibrary lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(SharedLibrarySymbol(lib, name));
  return fn != nullptr;
}

const Loaded& Curl() {
  static const Loaded loaded = [] {
    Loaded l;
    auto lib = OpenSharedLibrary(kLibraryName);
    if (!lib) {
      l.error = lib.error().message;
      return l;
    }
    CurlApi& a = l.api;
    const bool ok = Resolve(*lib, "curl_global_init", a.global_init) &&
                    Resolve(*lib, "curl_easy_init", a.easy_init) &&
                    Resolve(*lib, "curl_easy_setopt", a.easy_setopt) &&
                    Resolve(*lib, "curl_easy_perform", a.easy_perform) &&
                    Resolve(*lib, "curl_easy_getinfo", a.easy_getinfo) &&
                    Resolve(*lib, "curl_easy_reset", a.easy_reset) &&
                    Resolve(*lib, "curl_easy_cleanup", a.easy_cleanup) &&
                    Resolve(*lib, "curl_easy_strerror", a.easy_strerror) &&
                    Resolve(*lib, "curl_slist_append", a.slist_append) &&
                    Resolve(*lib, "curl_slist_free_all", a.slist_free_all);
    if (!ok) {
      l.error = std::string(kLibraryName) + " lacks an entry point this program needs";
      return l;
    }
    if (a.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      l.error = std::string(kLibraryName) + " could not be initialised";
    }
    return l;
  }();
  return loaded;
}

// Per-exchange state shared with libcurl's callbacks.
struct Exchange {
  const Request* request = nullptr;
  const CurlApi* api = nullptr;
  CURL* handle = nullptr;
  bool https = false;
  Response response;
  bool body_too_large = false;
  // The sockets opened for this exchange, and when (in libcurl's elapsed
  // microseconds) the first of them was seen connected: libcurl's own
  // connect time includes the TLS handshake, so it cannot time it alone.
  std::vector<curl_socket_t> sockets;
  curl_off_t tcp_connected_at = -1;
  bool closed_connected = false;  // a socket was connected when it closed
  // The connection stands, TLS included, and the request is about to go
  // out: on a reused connection this is the first thing libcurl reports.
  bool ready = false;
  // The idle limit: bytes moved either way (header lines included) and
  // since when (elapsed microseconds) that count has not changed.
  curl_off_t header_bytes = 0;
  curl_off_t moved = -1;
  curl_off_t quiet_since = -1;
  enum class Abort { kNone, kConnect, kTlsHandshake, kIdle } abort = Abort::kNone;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  if (ex->response.body.size() + n > ex->request->options.max_body_bytes) {
    ex->body_too_large = true;
    return 0;
  }
  ex->response.body.append(data, n);
  return n;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  ex->header_bytes += static_cast<curl_off_t>(n);
  std::string_view line(data, n);
  Response& r = ex->response;
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim (100) or proxy (CONNECT) answer came
    // before, and only the final answer's headers count.
    r.headers.clear();
    ReadStatusLine(r, line);
  } else {
    ReadHeaderLine(r, line);
    if (DeclaresMoreThan(line, ex->request->options.max_body_bytes)) {
      // Refused before a byte of it is read: returning short ends the
      // exchange with a write error.
      ex->body_too_large = true;
      return 0;
    }
  }
  return n;
}

bool IsConnected(curl_socket_t fd) {
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0;
}

void NoteConnection(Exchange* ex, curl_off_t now) {
  if (ex->tcp_connected_at >= 0) return;
  for (curl_socket_t fd : ex->sockets) {
    if (IsConnected(fd)) {
      ex->tcp_connected_at = now;
      return;
    }
  }
}

// A libcurl handle kept for the whole process, so that its connection cache
// carries a kept-alive connection from one request to the next (the pages
// of a listing, a retry after a token refresh). There is one per trust
// setting: a connection set up with certificate checks off, or against
// another set of trusted roots, never carries a request that wants other
// checks, whatever libcurl's own matching of connections would allow.
struct Slot {
  bool verify_tls = true;
  std::string ca_file;
  CURL* handle = nullptr;
  bool busy = false;
  // The exchange running on the handle. libcurl keeps the socket callbacks'
  // data with each connection, so it has to outlive every exchange.
  Exchange* current = nullptr;
};

curl_socket_t OnOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* addr) {
  auto* slot = static_cast<Slot*>(user);
  if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
  const curl_socket_t fd = ::socket(addr->family, addr->socktype | SOCK_CLOEXEC, addr->protocol);
  if (fd != CURL_SOCKET_BAD && slot->current != nullptr) slot->current->sockets.push_back(fd);
  return fd;
}

int OnCloseSocket(void* user, curl_socket_t fd) {
  auto* slot = static_cast<Slot*>(user);
  // Only the sockets of the running exchange count: a kept connection that
  // libcurl drops while it dials a new one says nothing about this exchange.
  if (Exchange* ex = slot->current;
      ex != nullptr && std::ranges::find(ex->sockets, fd) != ex->sockets.end()) {
    if (IsConnected(fd)) ex->closed_connected = true;
    std::erase(ex->sockets, fd);
  }
  return ::close(fd);
}

int OnPrerequest(void* user, char*, char*, int, int) {
  static_cast<Exchange*>(user)->ready = true;
  return CURL_PREREQFUNC_OK;
}

int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* ex = static_cast<Exchange*>(user);
  curl_off_t now = 0;
  ex->api->easy_getinfo(ex->handle, CURLINFO_TOTAL_TIME_T, &now);
  const auto& o = ex->request->options;
  // Connect and handshake limits watch a new connection until it is ready;
  // a reused one is ready at once.
  if (!ex->ready) {
    curl_off_t tls_done = 0;
    ex->api->easy_getinfo(ex->handle, CURLINFO_APPCONNECT_TIME_T, &tls_done);
    NoteConnection(ex, now);
    const auto connect_us =
        std::chrono::duration_cast<std::chrono::microseconds>(o.connect_timeout).count();
    const auto tls_us =
        std::chrono::duration_cast<std::chrono::microseconds>(o.tls_handshake_timeout).count();
    if (ex->tcp_connected_at < 0) {
      if (connect_us > 0 && now > connect_us) {
        ex->abort = Exchange::Abort::kConnect;
        return 1;
      }
      return 0;
    }
    if (ex->https && tls_done == 0) {
      if (tls_us > 0 && now - ex->tcp_connected_at > tls_us) {
        ex->abort = Exchange::Abort::kTlsHandshake;
        return 1;
      }
      return 0;
    }
  }
  // libcurl's low-speed check averages over seconds, so a request just
  // sent hides a silent server for a while; this watch is exact.
  const curl_off_t moved = dlnow + ulnow + ex->header_bytes;
  const auto idle_us =
      std::chrono::duration_cast<std::chrono::microseconds>(o.idle_timeout).count();
  if (moved != ex->moved || ex->quiet_since < 0) {
    ex->moved = moved;
    ex->quiet_since = now;
  } else if (idle_us > 0 && now - ex->quiet_since > idle_us) {
    ex->abort = Exchange::Abort::kIdle;
    return 1;
  }
  return 0;
}

// Lends the kept handle of a trust setting for one exchange, or a handle of
// its own when another thread holds that one.
class Lease {
 public:
  Lease(const CurlApi& api, const Options& o) : api_(api) {
    {
      std::lock_guard lock(Mu());
      for (auto& s : Slots()) {
        if (s->verify_tls == o.verify_tls && s->ca_file == o.ca_file) {
          if (!s->busy) slot_ = s.get();
          break;
        }
      }
      if (slot_ == nullptr && Slots().size() < kMaxSlots) {
        Slots().push_back(std::make_unique<Slot>());
        slot_ = Slots().back().get();
        slot_->verify_tls = o.verify_tls;
        slot_->ca_file = o.ca_file;
      }
      if (slot_ != nullptr) slot_->busy = true;
    }
    if (slot_ == nullptr) {
      own_ = std::make_unique<Slot>();
      slot_ = own_.get();
    }
    if (slot_->handle == nullptr) {
      slot_->handle = api_.easy_init();
    } else {
      // Back to the defaults, keeping the live connections.
      api_.easy_reset(slot_->handle);
    }
  }
  ~Lease() {
    slot_->current = nullptr;
    if (own_ != nullptr) {
      if (own_->handle != nullptr) api_.easy_cleanup(own_->handle);
      return;
    }
    std::lock_guard lock(Mu());
    slot_->busy = false;
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  Slot* slot() const { return slot_; }
  CURL* handle() const { return slot_->handle; }

 private:
  // Trust settings are few (the configured one, now and then checks off);
  // beyond this many, exchanges get handles of their own.
  static constexpr std::size_t kMaxSlots = 8;
  // Never destroyed: the handles live until the process ends.
  static std::mutex& Mu() {
    static auto* mu = new std::mutex;
    return *mu;
  }
  static std::vector<std::unique_ptr<Slot>>& Slots() {
    static auto* slots = new std::vector<std::unique_ptr<Slot>>;
    return *slots;
  }

  const CurlApi& api_;
  Slot* slot_ = nullptr;
  std::unique_ptr<Slot> own_;
};

class CurlTransport final : public Transport {
 public:
  std::expected<Response, Error> RoundTrip(const Request& request) override;
};

Error Fail(const Request& req, ErrorKind kind, std::string detail) {
  return RequestError(req, kind, std::move(detail));
}

// Sets an option and remembers the first failure, so that a libcurl that
// lacks an option is reported instead of silently sending something else.
class Setter {
 public:
  Setter(const CurlApi& api, CURL* h) : api_(api), h_(h) {}
  template <class V>
  void operator()(CURLoption opt, V value) {
    const CURLcode rc = api_.easy_setopt(h_, opt, value);
    if (rc != CURLE_OK && first_error_ == CURLE_OK) first_error_ = rc;
  }
  CURLcode first_error() const { return first_error_; }

 private:
  const CurlApi& api_;
  CURL* h_;
  CURLcode first_error_ = CURLE_OK;
};

std::expected<Response, Error> CurlTransport::RoundTrip(const Request& req) {
  const Loaded& curl = Curl();
  if (!curl.error.empty()) return std::unexpected(Fail(req, ErrorKind::kOther, curl.error));
  const CurlApi& api = curl.api;

  if (!IsToken(req.method)) {
    return std::unexpected(Fail(req, ErrorKind::kInvalidRequest, "invalid method"));
  }
  const bool https = StartsWithFoldAscii(req.url, "https://");
  if (!https && !StartsWithFoldAscii(req.url, "http://")) {
    return std::unexpected(
        Fail(req, ErrorKind::kInvalidRequest, "unsupported protocol scheme (only http and https)"));
  }
  if (HasControlOrSpace(req.url)) {
    return std::unexpected(Fail(req, ErrorKind::kInvalidRequest, "invalid character in URL"));
  }
  if (auto bad = CheckHeaderFields(req)) return std::unexpected(std::move(*bad));

  // Header lines; curl's own defaults that this program does not want are
  // switched off with "Name:".
  curl_slist* list = nullptr;
  bool has_accept = false;
  bool has_content_type = false;
  bool has_expect = false;
  bool list_ok = true;
  auto append = [&](const std::string& line) {
    curl_slist* next = api.slist_append(list, line.c_str());
    if (next == nullptr)
      list_ok = false;
    else
      list = next;
  };
  for (const auto& h : req.headers) {
    has_accept = has_accept || IsNamed(h.name, "accept");
    has_content_type = has_content_type || IsNamed(h.name, "content-type");
    has_expect = has_expect || IsNamed(h.name, "expect");
    // "Name:" would remove the header; "Name;" sends it with an empty value.
    append(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
  }
  if (!has_expect) append("Expect:");
  if (!has_accept) append("Accept:");
  if (!has_content_type) append("Content-Type:");
  if (!list_ok) {
    if (list != nullptr) api.slist_free_all(list);
    return std::unexpected(Fail(req, ErrorKind::kOther, "out of memory"));
  }

  Lease lease(api, req.options);
  CURL* h = lease.handle();
  if (h == nullptr) {
    if (list != nullptr) api.slist_free_all(list);
    return std::unexpected(Fail(req, ErrorKind::kOther, "cannot create an HTTP handle"));
  }
  Exchange ex;
  ex.request = &req;
  ex.api = &api;
  ex.handle = h;
  ex.https = https;
  lease.slot()->current = &ex;
  char errbuf[CURL_ERROR_SIZE] = {0};

  const Options& o = req.options;
  const std::string proxy = o.proxy ? *o.proxy : ProxyFor(req.url, ProcessEnvironment());

  Setter set(api, h);
  set(CURLOPT_ERRORBUFFER, errbuf);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_URL, req.url.c_str());
  // Only http and https were let through above; this is a second lock for
  // libcurls that know the option (7.85 and later), so its result is not
  // required.
  (void)api.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_PATH_AS_IS, 1L);
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_HTTPHEADER, list);
  set(CURLOPT_PROXY, proxy.c_str());
  set(CURLOPT_NOPROXY, "");
  set(CURLOPT_TCP_KEEPALIVE, 1L);
  set(CURLOPT_TCP_KEEPIDLE, static_cast<long>(o.keepalive.count()));
  set(CURLOPT_TCP_KEEPINTVL, static_cast<long>(o.keepalive.count()));
  // curl's own connect limit spans look-up, TCP and TLS together; it is
  // the backstop, the progress callback enforces the two parts separately.
  set(CURLOPT_CONNECTTIMEOUT_MS,
      static_cast<long>((o.connect_timeout + o.tls_handshake_timeout).count()));
  set(CURLOPT_TIMEOUT_MS,
      static_cast<long>(o.total_timeout.count() > 0 ? o.total_timeout.count() : 0));
  const long idle_seconds = static_cast<long>((o.idle_timeout.count() + 999) / 1000);
  set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(CURLOPT_LOW_SPEED_TIME, idle_seconds > 0 ? idle_seconds : 1L);
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &OnProgress);
  set(CURLOPT_XFERINFODATA, static_cast<void*>(&ex));
  set(CURLOPT_WRITEFUNCTION, &OnBody);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&ex));
  set(CURLOPT_HEADERFUNCTION, &OnHeader);
  set(CURLOPT_HEADERDATA, static_cast<void*>(&ex));
  set(CURLOPT_OPENSOCKETFUNCTION, &OnOpenSocket);
  set(CURLOPT_OPENSOCKETDATA, static_cast<void*>(lease.slot()));
  set(CURLOPT_CLOSESOCKETFUNCTION, &OnCloseSocket);
  set(CURLOPT_CLOSESOCKETDATA, static_cast<void*>(lease.slot()));
  set(CURLOPT_PREREQFUNCTION, &OnPrerequest);
  set(CURLOPT_PREREQDATA, static_cast<void*>(&ex));
  if (o.verify_tls) {
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!o.ca_file.empty()) {
      set(CURLOPT_CAINFO, o.ca_file.c_str());
      set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    } else if (DiskFileSystem().IsDirectory(kCaDirectory)) {
      // The hashed directory finds the one issuer needed; the bundle file
      // would be parsed whole on every run.
      set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
      set(CURLOPT_CAPATH, kCaDirectory);
    }
  } else {
    set(CURLOPT_SSL_VERIFYPEER, 0L);
    set(CURLOPT_SSL_VERIFYHOST, 0L);
  }

  if (req.method == "GET" && req.body.empty()) {
    set(CURLOPT_HTTPGET, 1L);
  } else if (req.method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else {
    set(CURLOPT_CUSTOMREQUEST, req.method.c_str());
    if (SendsBody(req)) {
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
      set(CURLOPT_POSTFIELDS, req.body.data());
    }
  }

  if (set.first_error() != CURLE_OK) {
    const std::string why = api.easy_strerror(set.first_error());
    api.easy_reset(h);
    if (list != nullptr) api.slist_free_all(list);
    return std::unexpected(Fail(req, ErrorKind::kOther, "libcurl refused a setting: " + why));
  }

  const CURLcode rc = api.easy_perform(h);
  long status = 0;
  long verify_result = 0;
  api.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  api.easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &verify_result);
  // The connection stays open for the next exchange; whether it ever
  // stood is read from its socket.
  NoteConnection(&ex, 0);
  // Drops the handle's pointers into this exchange (error buffer, header
  // list, callback data) before they go out of scope.
  api.easy_reset(h);
  const bool connected = ex.tcp_connected_at >= 0 || ex.closed_connected;
  if (list != nullptr) api.slist_free_all(list);

  if (rc == CURLE_OK) {
    ex.response.status = static_cast<int>(status);
    return std::move(ex.response);
  }

  std::string detail = errbuf[0] != '\0' ? std::string(errbuf) : std::string(api.easy_strerror(rc));
  Error e;
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      e = Fail(req, ErrorKind::kNameResolution, detail);
      e.during_connect = true;
      break;
    case CURLE_COULDNT_CONNECT:
      e = Fail(req, ErrorKind::kConnect, detail);
      e.during_connect = true;
      break;
    case CURLE_OPERATION_TIMEDOUT:
      // The low-speed check and the overall limit share this code; only
      // the former says "too slow".
      if (detail.find("too slow") != std::string::npos) {
        detail = "idle time-out: the server sent no data for " +
                 std::to_string((o.idle_timeout.count() + 999) / 1000) + " s";
      }
      e = Fail(req, ErrorKind::kTimeout, detail);
      e.during_connect = !connected;
      break;
    case CURLE_ABORTED_BY_CALLBACK:
      if (ex.abort == Exchange::Abort::kConnect) {
        e = Fail(req, ErrorKind::kTimeout, "connection timed out");
        e.during_connect = true;
      } else if (ex.abort == Exchange::Abort::kTlsHandshake) {
        e = Fail(req, ErrorKind::kTimeout, "TLS handshake timeout");
      } else if (ex.abort == Exchange::Abort::kIdle) {
        e = Fail(req, ErrorKind::kTimeout,
                 "idle time-out: the server sent no data for " +
                     std::to_string((o.idle_timeout.count() + 999) / 1000) + " s");
      } else {
        e = Fail(req, ErrorKind::kOther, detail);
      }
      break;
    case CURLE_PEER_FAILED_VERIFICATION:
      e = Fail(req, ErrorKind::kTls, detail);
      if (IsUnknownAuthority(verify_result)) {
        e.tls = TlsProblem::kUnknownAuthority;
      } else if (verify_result == kHostnameMismatch || verify_result == kIpAddressMismatch ||
                 detail.find("target host name") != std::string::npos ||
                 detail.find("common name") != std::string::npos) {
        // libcurl checks the name itself after OpenSSL accepted the chain,
        // and says so only in its message.
        e.tls = TlsProblem::kHostMismatch;
      } else {
        e.tls = TlsProblem::kBadCertificate;
      }
      break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      e = Fail(req, ErrorKind::kTls, detail);
      e.tls = TlsProblem::kHandshake;
      break;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: e = Fail(req, ErrorKind::kInvalidRequest, detail); break;
    case CURLE_WRITE_ERROR:
      if (ex.body_too_large) {
        detail = BodyTooLarge(o.max_body_bytes);
      }
      e = Fail(req, ErrorKind::kOther, detail);
      break;
    default: e = Fail(req, ErrorKind::kOther, detail); break;
  }
  return std::unexpected(std::move(e));
}

}  // namespace

Transport& SystemTransport() {
  static CurlTransport transport;
  return transport;
}

}  // namespace vt::platform::http
