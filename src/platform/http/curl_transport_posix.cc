// The system transport over libcurl. libcurl is opened with the dynamic
// loader on the first request, not linked: it pulls in some thirty further
// shared libraries, and most runs of this program (the metadata request,
// commands that fail before their first request) never need them.

#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <mutex>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/http/curl_failure_posix.h"
#include "platform/http/proxy.h"
#include "platform/http/request_checks.h"
#include "platform/http/transport.h"
#include "platform/shared_library.h"
#include "platform/text.h"

namespace vt::platform::http {
namespace {

constexpr const char* kLibraryName = "libcurl.so.4";
// The least OpenSSL security level a connection gets: RSA and DH keys of
// 2048 bits and more, no SHA-1 or MD5 signatures, in the peer's chain and
// in the handshake alike.
constexpr int kSecurityLevel = 2;

struct CurlApi {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_reset)(CURL*);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
  CURLM* (*multi_init)();
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_perform)(CURLM*, int*);
  CURLMcode (*multi_poll)(CURLM*, curl_waitfd*, unsigned int, int, int*);
  CURLMsg* (*multi_info_read)(CURLM*, int*);
  CURLMcode (*multi_wakeup)(CURLM*);
  CURLMcode (*multi_cleanup)(CURLM*);
};

// The OpenSSL that libcurl itself runs on, found through libcurl's own
// dependencies: the TLS policy is set on its contexts, which a machine's
// OpenSSL configuration shapes before libcurl and this program do.
struct SslApi {
  decltype(&::SSL_CTX_get_security_level) get_security_level;
  decltype(&::SSL_CTX_set_security_level) set_security_level;
  decltype(&::SSL_CTX_get_verify_mode) get_verify_mode;
  decltype(&::SSL_CTX_set_verify) set_verify;
  decltype(&::X509_STORE_CTX_get_error_depth) error_depth;
  decltype(&::X509_STORE_CTX_get_current_cert) current_cert;
  decltype(&::X509_STORE_CTX_set_error) set_error;
  decltype(&::X509_get_ext_d2i) get_ext_d2i;
  decltype(&::OPENSSL_sk_num) sk_num;
  decltype(&::OPENSSL_sk_value) sk_value;
  decltype(&::GENERAL_NAMES_free) general_names_free;
};

struct Loaded {
  CurlApi api{};
  std::string error;  // set when loading failed
  SslApi ssl{};
  std::string ssl_error;  // set when HTTPS cannot be made to follow the policy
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
                    Resolve(*lib, "curl_easy_getinfo", a.easy_getinfo) &&
                    Resolve(*lib, "curl_easy_reset", a.easy_reset) &&
                    Resolve(*lib, "curl_easy_cleanup", a.easy_cleanup) &&
                    Resolve(*lib, "curl_easy_strerror", a.easy_strerror) &&
                    Resolve(*lib, "curl_slist_append", a.slist_append) &&
                    Resolve(*lib, "curl_slist_free_all", a.slist_free_all) &&
                    Resolve(*lib, "curl_multi_init", a.multi_init) &&
                    Resolve(*lib, "curl_multi_add_handle", a.multi_add_handle) &&
                    Resolve(*lib, "curl_multi_remove_handle", a.multi_remove_handle) &&
                    Resolve(*lib, "curl_multi_perform", a.multi_perform) &&
                    Resolve(*lib, "curl_multi_poll", a.multi_poll) &&
                    Resolve(*lib, "curl_multi_info_read", a.multi_info_read) &&
                    Resolve(*lib, "curl_multi_wakeup", a.multi_wakeup) &&
                    Resolve(*lib, "curl_multi_cleanup", a.multi_cleanup);
    if (!ok) {
      l.error = std::string(kLibraryName) + " lacks an entry point this program needs";
      return l;
    }
    if (a.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      l.error = std::string(kLibraryName) + " could not be initialised";
    }
    SslApi& s = l.ssl;
    const bool ssl_ok = Resolve(*lib, "SSL_CTX_get_security_level", s.get_security_level) &&
                        Resolve(*lib, "SSL_CTX_set_security_level", s.set_security_level) &&
                        Resolve(*lib, "SSL_CTX_get_verify_mode", s.get_verify_mode) &&
                        Resolve(*lib, "SSL_CTX_set_verify", s.set_verify) &&
                        Resolve(*lib, "X509_STORE_CTX_get_error_depth", s.error_depth) &&
                        Resolve(*lib, "X509_STORE_CTX_get_current_cert", s.current_cert) &&
                        Resolve(*lib, "X509_STORE_CTX_set_error", s.set_error) &&
                        Resolve(*lib, "X509_get_ext_d2i", s.get_ext_d2i) &&
                        Resolve(*lib, "OPENSSL_sk_num", s.sk_num) &&
                        Resolve(*lib, "OPENSSL_sk_value", s.sk_value) &&
                        Resolve(*lib, "GENERAL_NAMES_free", s.general_names_free);
    if (!ssl_ok) {
      l.ssl_error = std::string(kLibraryName) +
                    " does not run on OpenSSL 1.1 or later, whose checks HTTPS needs here";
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
  std::string bad_answer;  // why the answer's head was refused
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
  CurlFacts::Abort abort = CurlFacts::Abort::kNone;
  bool out_of_memory = false;  // a callback could not allocate and ended the transfer
  // Asked from another thread to give the exchange up.
  std::stop_token stop;
  bool cancelled = false;
};

std::size_t TakeBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  if (ex->response.body.size() + n > ex->request->options.max_body_bytes) {
    ex->body_too_large = true;
    return 0;
  }
  ex->response.body.append(data, n);
  return n;
}

std::size_t TakeHeader(char* data, std::size_t size, std::size_t count, void* user) {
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
  } else if (TrimHeaderText(line).empty()) {
    // The end of a head: whether it says where the body ends is known now,
    // before a byte of the body is taken.
    if (auto why = ConflictingLengths(r.headers)) {
      ex->bad_answer = std::move(*why);
      return 0;
    }
    r.body.reserve(BodyRoomAhead(r.headers, ex->request->options.max_body_bytes));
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

// libcurl's callbacks are C's business: an exception would unwind through
// libcurl's frames and leave its handle in the middle of a transfer, or end
// the process on a thread of its own. The one a callback can meet is an
// allocation failure; it is noted in the exchange and ends the transfer,
// which then fails as out of memory.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  try {
    return TakeBody(data, size, count, user);
  } catch (const std::bad_alloc&) {
    static_cast<Exchange*>(user)->out_of_memory = true;
    return 0;
  }
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  try {
    return TakeHeader(data, size, count, user);
  } catch (const std::bad_alloc&) {
    static_cast<Exchange*>(user)->out_of_memory = true;
    return 0;
  }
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
// of a listing, a retry after a token refresh). One serves every trust
// setting: libcurl reuses a connection only for a request whose TLS
// settings (peer and host checks, trusted roots, versions) equal those it
// was made with, so one set up with checks off never carries a request
// that wants them (the transport's tests pin that rule).
struct Slot {
  CURL* handle = nullptr;
  // The handle runs in this multi handle, which owns the connection cache:
  // exchanges that may be given up and those that may not share one, so
  // the pages of a listing keep one connection whoever sends them.
  CURLM* multi = nullptr;
  bool busy = false;
  // The exchange running on the handle. libcurl keeps the socket callbacks'
  // data with each connection, so it has to outlive every exchange.
  Exchange* current = nullptr;
};

curl_socket_t OnOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* addr) noexcept {
  auto* slot = static_cast<Slot*>(user);
  if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
  const curl_socket_t fd = ::socket(addr->family, addr->socktype | SOCK_CLOEXEC, addr->protocol);
  if (fd != CURL_SOCKET_BAD && slot->current != nullptr) {
    try {
      slot->current->sockets.push_back(fd);
    } catch (const std::bad_alloc&) {
      // A socket the exchange does not know of would leave its connect
      // limit blind: not used at all.
      slot->current->out_of_memory = true;
      ::close(fd);
      return CURL_SOCKET_BAD;
    }
  }
  return fd;
}

int OnCloseSocket(void* user, curl_socket_t fd) noexcept {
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

int OnPrerequest(void* user, char*, char*, int, int) noexcept {
  static_cast<Exchange*>(user)->ready = true;
  return CURL_PREREQFUNC_OK;
}

int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) noexcept {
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
        ex->abort = CurlFacts::Abort::kConnect;
        return 1;
      }
      return 0;
    }
    if (ex->https && tls_done == 0) {
      if (tls_us > 0 && now - ex->tcp_connected_at > tls_us) {
        ex->abort = CurlFacts::Abort::kTlsHandshake;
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
    ex->abort = CurlFacts::Abort::kIdle;
    return 1;
  }
  return 0;
}

// Lends the kept handle for one exchange, or a handle of its own when
// another thread holds that one.
class Lease {
 public:
  explicit Lease(const CurlApi& api) : api_(api) {
    {
      std::lock_guard lock(Mu());
      if (!Kept().busy) {
        slot_ = &Kept();
        slot_->busy = true;
      }
    }
    if (slot_ == nullptr) {
      own_ = std::make_unique<Slot>();
      slot_ = own_.get();
    }
    if (slot_->multi == nullptr) slot_->multi = api_.multi_init();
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
      // Closes the connections, through the socket callbacks of this slot.
      if (own_->multi != nullptr) api_.multi_cleanup(own_->multi);
      return;
    }
    std::lock_guard lock(Mu());
    slot_->busy = false;
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  Slot* slot() const { return slot_; }
  CURL* handle() const { return slot_->handle; }
  CURLM* multi() const { return slot_->multi; }

 private:
  // Never destroyed: the handle lives until the process ends.
  static std::mutex& Mu() {
    static auto* mu = new std::mutex;
    return *mu;
  }
  static Slot& Kept() {
    static auto* kept = new Slot;
    return *kept;
  }

  const CurlApi& api_;
  Slot* slot_ = nullptr;
  std::unique_ptr<Slot> own_;
};

// Whether the leaf names its host in a subjectAltName. libcurl falls back to
// the subject's common name when it has none, a form long deprecated that
// lets a name through which no DNS or IP entry vouches for.
bool NamesAHost(const SslApi& ssl, X509* leaf) {
  auto* names =
      static_cast<GENERAL_NAMES*>(ssl.get_ext_d2i(leaf, NID_subject_alt_name, nullptr, nullptr));
  if (names == nullptr) return false;
  bool found = false;
  const auto* stack = reinterpret_cast<const OPENSSL_STACK*>(names);
  for (int i = 0, n = ssl.sk_num(stack); i < n && !found; ++i) {
    const auto* name = static_cast<const GENERAL_NAME*>(ssl.sk_value(stack, i));
    found = name != nullptr && (name->type == GEN_DNS || name->type == GEN_IPADD);
  }
  ssl.general_names_free(names);
  return found;
}

int OnVerify(int ok, X509_STORE_CTX* store) noexcept {
  const SslApi& ssl = Curl().ssl;
  if (ok == 1 && ssl.error_depth(store) == 0) {
    X509* leaf = ssl.current_cert(store);
    if (leaf == nullptr || !NamesAHost(ssl, leaf)) {
      ssl.set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
      return 0;
    }
  }
  return ok;
}

// Runs on each new TLS context, after libcurl has set it up and before the
// handshake. The level only ever rises: a machine that asks for more keeps
// it. The verification callback runs only with checks on; with them off
// libcurl leaves verification failures unheeded, as it should.
CURLcode OnSslContext(CURL*, void* context, void*) noexcept {
  const SslApi& ssl = Curl().ssl;
  auto* ctx = static_cast<SSL_CTX*>(context);
  if (ssl.get_security_level(ctx) < kSecurityLevel) ssl.set_security_level(ctx, kSecurityLevel);
  ssl.set_verify(ctx, ssl.get_verify_mode(ctx), &OnVerify);
  return CURLE_OK;
}

// An environment variable that is set and not empty.
std::optional<std::string> Setting(const char* name) {
  auto v = ProcessEnvironment().Get(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

enum class Roots { kDirectory, kAll };

// The header lines of one exchange, freed however it ends: the unwinding
// of an allocation failure too.
class HeaderLines {
 public:
  explicit HeaderLines(const CurlApi& api) : api_(api) {}
  ~HeaderLines() {
    if (list_ != nullptr) api_.slist_free_all(list_);
  }
  HeaderLines(const HeaderLines&) = delete;
  HeaderLines& operator=(const HeaderLines&) = delete;
  curl_slist*& list() { return list_; }

 private:
  const CurlApi& api_;
  curl_slist* list_ = nullptr;
};

std::expected<Response, Error> Attempt(const Loaded& curl, const Request& req, bool https,
                                       curl_slist* list, Roots roots, std::stop_token stop);

class CurlTransport final : public Transport {
 public:
  std::expected<Response, Error> RoundTrip(const Request& request) override {
    return RoundTripUnlessStopped(request, std::stop_token());
  }
  std::expected<Response, Error> RoundTripUnlessStopped(const Request& request,
                                                        std::stop_token stop) override;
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

std::expected<Response, Error> CurlTransport::RoundTripUnlessStopped(const Request& req,
                                                                     std::stop_token stop) {
  if (stop.stop_requested()) return std::unexpected(CancelledError(req));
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
  if (https && !curl.ssl_error.empty()) {
    return std::unexpected(Fail(req, ErrorKind::kTls, curl.ssl_error));
  }

  // Header lines; curl's own defaults that this program does not want are
  // switched off with "Name:".
  HeaderLines lines(api);
  curl_slist*& list = lines.list();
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
    return std::unexpected(Fail(req, ErrorKind::kOther, "out of memory"));
  }

  // The hashed directory alone finds the one issuer a chain needs, where
  // the bundle file is parsed whole on every run (about ten times the
  // instructions of a whole exchange); the bundle is added only when the
  // directory leads to no trusted root, which the handshake tells before a
  // byte of the request is sent.
  const bool directory_first = req.options.verify_tls && req.options.ca_file.empty();
  auto result =
      Attempt(curl, req, https, list, directory_first ? Roots::kDirectory : Roots::kAll, stop);
  if (directory_first && !result && result.error().tls == TlsProblem::kUnknownAuthority) {
    result = Attempt(curl, req, https, list, Roots::kAll, stop);
  }
  return result;
}

// Runs the exchange set up on `h` to its end, the way curl_easy_perform
// does, but in the slot's own multi handle, whose wait a stop requested
// from another thread cuts short: libcurl calls the progress callback only
// about once a second while nothing moves, too late for a caller that has
// stopped waiting.
CURLcode Perform(const CurlApi& api, CURLM* multi, CURL* h, Exchange& ex) {
  if (const CURLMcode added = api.multi_add_handle(multi, h); added != CURLM_OK) {
    return added == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_BAD_FUNCTION_ARGUMENT;
  }
  CURLcode rc = CURLE_OK;
  {
    // Waking the multi handle is the one libcurl call allowed from any
    // thread; the callback is gone before the handle leaves the multi.
    std::stop_callback wake(ex.stop, [&api, multi] { api.multi_wakeup(multi); });
    for (bool done = false; !done;) {
      if (ex.stop.stop_requested()) {
        ex.cancelled = true;
        rc = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      int running = 0;
      CURLMcode mc = api.multi_perform(multi, &running);
      if (mc == CURLM_OK && running == 0) {
        int left = 0;
        while (CURLMsg* msg = api.multi_info_read(multi, &left)) {
          if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
            rc = msg->data.result;
            done = true;
          }
        }
        // Nothing runs and no result came: never so in libcurl, but a wait
        // for it would last forever.
        if (!done) mc = CURLM_INTERNAL_ERROR;
      }
      // libcurl shortens the wait to its own next deadline.
      if (mc == CURLM_OK && !done) mc = api.multi_poll(multi, nullptr, 0, 1000, nullptr);
      if (mc != CURLM_OK) {
        rc = mc == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_BAD_FUNCTION_ARGUMENT;
        break;
      }
    }
  }
  // An exchange still running ends here, its connection closed: it is in
  // the middle of an answer nobody will read.
  api.multi_remove_handle(multi, h);
  return rc;
}

// One exchange of `req` with the header lines `list`, trusting the roots
// of the hashed directory alone or of the bundle file too.
std::expected<Response, Error> Attempt(const Loaded& curl, const Request& req, bool https,
                                       curl_slist* list, Roots roots, std::stop_token stop) {
  if (stop.stop_requested()) return std::unexpected(CancelledError(req));
  const CurlApi& api = curl.api;
  Lease lease(api);
  CURL* h = lease.handle();
  if (h == nullptr || lease.multi() == nullptr) {
    return std::unexpected(Fail(req, ErrorKind::kOther, "cannot create an HTTP handle"));
  }
  Exchange ex;
  ex.request = &req;
  ex.api = &api;
  ex.handle = h;
  ex.https = https;
  ex.stop = stop;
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
  // Kept alive until the exchange ends: libcurl keeps the pointers.
  const auto cert_file = Setting("SSL_CERT_FILE");
  const auto cert_dir = Setting("SSL_CERT_DIR");
  if (https) {
    // TLS 1.2 at least, whatever the machine's OpenSSL configuration
    // allows, and with certificate checks off too: they skip the checks of
    // the peer, not the protocol's own protection.
    set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    set(CURLOPT_SSL_CTX_FUNCTION, &OnSslContext);
  }
  if (o.verify_tls) {
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!o.ca_file.empty()) {
      set(CURLOPT_CAINFO, o.ca_file.c_str());
      set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    } else {
      // libcurl's own bundle file and directory, unless the user names
      // others the way OpenSSL reads them (each replaces only its own).
      if (roots == Roots::kDirectory) {
        set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
      } else if (cert_file) {
        set(CURLOPT_CAINFO, cert_file->c_str());
      }
      if (cert_dir) set(CURLOPT_CAPATH, cert_dir->c_str());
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
    return std::unexpected(Fail(req, ErrorKind::kOther, "libcurl refused a setting: " + why));
  }

  const CURLcode rc = Perform(api, lease.multi(), h, ex);
  long status = 0;
  long verify_result = 0;
  api.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  api.easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &verify_result);
  curl_off_t total_us = 0;
  api.easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &total_us);
  // The connection stays open for the next exchange; whether it ever
  // stood is read from its socket.
  NoteConnection(&ex, 0);
  // Drops the handle's pointers into this exchange (error buffer, header
  // list, callback data) before they go out of scope.
  api.easy_reset(h);
  const bool connected = ex.tcp_connected_at >= 0 || ex.closed_connected;

  if (rc == CURLE_OK) {
    ex.response.status = static_cast<int>(status);
    return std::move(ex.response);
  }
  if (ex.cancelled) return std::unexpected(CancelledError(req));

  CurlFacts facts;
  facts.verify_result = verify_result;
  facts.connected = connected;
  facts.ready = ex.ready;
  facts.total_limit_reached =
      o.total_timeout.count() > 0 && total_us >= o.total_timeout.count() * 1000;
  facts.abort = ex.abort;
  facts.body_too_large = ex.body_too_large;
  facts.bad_answer = ex.bad_answer;
  facts.out_of_memory = ex.out_of_memory;
  CurlFailure f = ClassifyCurlFailure(rc, facts, o);
  std::string detail = f.detail            ? std::move(*f.detail)
                       : errbuf[0] != '\0' ? std::string(errbuf)
                                           : std::string(api.easy_strerror(rc));
  Error e = Fail(req, f.kind, std::move(detail));
  e.tls = f.tls;
  e.during_connect = f.during_connect;
  return std::unexpected(std::move(e));
}

}  // namespace

Transport& SystemTransport() {
  static CurlTransport transport;
  return transport;
}

}  // namespace vt::platform::http
