/*
 * Answers HTTP requests as several cloud services at once and misbehaves on demand, so that
 * clients can be tested against failures. Start binds the port and fills the state, and must
 * succeed before Serve, which blocks until a stop. Each request is converted from httplib's form,
 * sorted by path in Handle, logged, possibly held, delayed or failed by a fault switch, then
 * answered and converted back. Requests run on several threads and share the state, switches and
 * log under mu_, which is let go while a request sleeps or is held. Stopping has its own mutex,
 * stop_mu_, which may be taken while mu_ is held but not the other way round.
 */
#include "simulator.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>
#include <utility>

#include <httplib.h>

#include "auth.h"
#include "vpc_api.h"

namespace vt::sim {
namespace {

// Longest request target served; httplib matches routes with std::regex,
// which must not see unbounded input.
constexpr std::size_t kMaxTarget = 4096;

// httplib puts these entries among the request's headers itself. Left in, they would show up in
// the request log as if the client had sent them.
bool IsPseudoHeader(std::string_view name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

// Used for forced failures of the VPC API, where any status from 100 to 599 can be set; one
// without its own code, such as 418, becomes "error".
std::string CodeForStatus(int status) {
  switch (status) {
    case 400: return "bad_request";
    case 401: return "not_authorized";
    case 403: return "forbidden";
    case 404: return "not_found";
    case 409: return "conflict";
    case 429: return "too_many_requests";
    case 500: return "internal_error";
    case 502: return "bad_gateway";
    case 503: return "service_unavailable";
    case 504: return "gateway_timeout";
    default: return "error";
  }
}

Request FromHttplib(const httplib::Request& req) {
  Request r;
  r.peer = req.remote_addr + ":" + std::to_string(req.remote_port);
  r.method = req.method;
  r.target = req.target;
  const auto question = r.target.find('?');
  // For "/v1/vpcs?limit=2" the path is "/v1/vpcs" and the query "limit=2". Without a '?' the
  // position is npos, so substr takes the whole target and the query stays empty.
  r.raw_path = r.target.substr(0, question);
  if (question != std::string::npos) r.raw_query = r.target.substr(question + 1);
  r.segments = SplitPath(r.raw_path);
  r.query = ParseQuery(r.raw_query);
  for (const auto& [name, value] : req.headers) {
    if (!IsPseudoHeader(name)) r.headers.emplace_back(name, value);
  }
  r.body = req.body;
  return r;
}

void ToHttplib(const Response& out, httplib::Response& res) {
  res.status = out.status;
  for (const auto& [name, value] : out.headers) res.set_header(name, value);
  // An answer with neither body nor type, such as a 204, gets no Content-Type. A body without a
  // type goes out as text/plain, which is the case for a forced "body" text.
  if (!out.body.empty() || !out.content_type.empty()) {
    res.set_content(out.body, out.content_type.empty() ? "text/plain" : out.content_type);
  }
}

// Needs mu_ held, as it draws an id from the shared state. The resource manager reports errors in
// another shape than the VPC API, hence the choice by service.
Response Unauthorized(State& state, std::string_view service) {
  constexpr std::string_view kText = "The access token is missing, not valid or expired.";
  Response out = service == "rm"
                     ? ManagerError(401, kText)
                     : Response::FromJson(401, ApiError("not_authorized", kText, state.ids.Uuid()));
  out.headers.emplace_back("WWW-Authenticate", "Bearer");
  return out;
}

}  // namespace

Simulator::Simulator(Options options) : options_(std::move(options)) {}

// Defined here and not in the header, because destroying the unique_ptr members needs the full
// types of the server and VpcApi, which the header only declares.
Simulator::~Simulator() = default;

std::optional<std::string> Simulator::Start() {
  // One of the two files is enough to ask for HTTPS, so a forgotten second one is reported instead
  // of quietly serving plain HTTP.
  const bool tls = !options_.tls_cert.empty() || !options_.tls_key.empty();
  if (tls) {
    if (options_.tls_cert.empty() || options_.tls_key.empty()) {
      return "HTTPS needs both --tls-cert and --tls-key";
    }
    auto server =
        std::make_unique<httplib::SSLServer>(options_.tls_cert.c_str(), options_.tls_key.c_str());
    if (!server->is_valid()) return "the TLS certificate or key cannot be loaded";
    server_ = std::move(server);
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // 64 MiB (67,108,864 bytes); httplib refuses a larger body.
  server_->set_payload_max_length(64u << 20);
  // TLS 1.3 sends its session tickets in two small records; without this
  // Nagle's algorithm holds the second until the client's delayed ACK, and
  // every HTTPS exchange stalls for about 40 ms.
  server_->set_tcp_nodelay(true);
  // Captures this, so the Simulator must outlive the server's threads. It is copied into the
  // pre-routing lambda below, which outlives this function.
  const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    ToHttplib(Handle(FromHttplib(req)), res);
  };
  // Runs before httplib matches a route or reads a body. A target of 4096 characters passes and
  // one of 4097 gets 414 here, without reaching Handle or the request log.
  server_->set_pre_routing_handler([handler](const httplib::Request& req, httplib::Response& res) {
    if (req.target.size() > kMaxTarget) {
      res.status = 414;
      res.set_content(R"({"message":"The request target is too long."})", "application/json");
      return httplib::Server::HandlerResponse::Handled;
    }
    // A request without Content-Length and Transfer-Encoding has no body
    // (RFC 9112, 6.3). httplib would wait for one on POST, PUT, PATCH and
    // DELETE until the client gives up, so such requests are answered here,
    // before it starts reading.
    if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
      handler(req, res);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // The patterns match any path, since Handle does the routing itself.
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Patch(".*", handler);
  server_->Delete(".*", handler);
  server_->Options(".*", handler);

  if (options_.port == 0) {
    // Returns the port the system picked, or -1 on failure, the same value the other branch uses.
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else {
    port_ = server_->bind_to_port("127.0.0.1", options_.port) ? options_.port : -1;
  }
  if (port_ <= 0) return "cannot listen on 127.0.0.1:" + std::to_string(options_.port);
  // Can only be built once the port is known, and LoadSeed below needs it.
  base_url_ = std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);

  std::lock_guard lock(mu_);
  if (auto error = LoadSeed(options_.seed, base_url_, options_.generate, state_)) return error;
  state_.client_secret = options_.client_secret;
  state_.refresh_token = options_.refresh_token;
  // Made after the seed is loaded, because the token is built from the state, which holds the
  // seed's identity. A token given in the options is used as it is.
  state_.access_token =
      options_.token.empty() ? MakeAccessToken(state_, NowSeconds()) : options_.token;
  vpc_ = std::make_unique<VpcApi>(state_);
  return std::nullopt;
}

// The calling thread runs the server while a watcher thread waits for a stop and ends it. The
// watcher refers to the local `done`, so it must be joined before returning. stop_ and stopping_
// are not set back, so a second call would end at once.
void Simulator::Serve(const std::atomic<bool>* external) {
  std::atomic<bool> done{false};
  std::thread watcher([this, external, &done] {
    {
      std::unique_lock lock(stop_mu_);
      while (!stop_) {
        // RequestStop wakes this wait early. The timeout is there for `external`, which a signal
        // handler sets without notifying, so such a stop is seen after about 100 ms at most.
        stop_cv_.wait_for(lock, std::chrono::milliseconds(100));
        if (external != nullptr && external->load()) stop_ = true;
      }
    }
    {
      // stop_mu_ is already released at this point. Control holds mu_ when it calls RequestStop,
      // which takes stop_mu_; holding both here in the opposite order could deadlock.
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    // Wakes held requests and waiting /sim/held calls. If they slept on, the server could not
    // finish its threads and listen_after_bind would not return.
    release_.notify_all();
    // A stop that comes before the server runs would be lost: repeat it
    // until the server has ended.
    while (!done.load()) {
      server_->stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  server_->listen_after_bind();
  // Also covers a server that ended by itself: RequestStop gets the watcher out of its first loop,
  // and `done` out of its second, so the join cannot hang. `done` is set first so that the second
  // loop can be skipped altogether.
  done = true;
  RequestStop();
  watcher.join();
}

void Simulator::RequestStop() {
  {
    std::lock_guard lock(stop_mu_);
    stop_ = true;
  }
  stop_cv_.notify_all();
}

// Returns a copy made under the lock, because "expire_token" can replace the token at any time.
std::string Simulator::access_token() {
  std::lock_guard lock(mu_);
  return state_.access_token;
}

// Has neither a timeout nor a check for a stop, so a hold must be set and enough requests must
// arrive. AwaitHeld is the bounded counterpart over HTTP.
void Simulator::WaitUntilHeld(int n) {
  std::unique_lock lock(mu_);
  release_.wait(lock, [&] { return held_ >= n; });
}

// Needs mu_ held, which also keeps the sequence numbers in the order of the log.
void Simulator::Log(const Request& request, std::string_view service) {
  Json headers = Json::array();
  // Stored as a list of pairs and not as an object, so a header sent twice keeps both values.
  for (const auto& [name, value] : request.headers) headers.push_back(Json::array({name, value}));
  Json entry = Json::object();
  // Starts at 1 and goes on after DELETE /sim/requests, so a number is not used twice in one run.
  entry["seq"] = ++sequence_;
  entry["service"] = std::string(service);
  entry["method"] = request.method;
  entry["target"] = request.target;
  entry["path"] = request.raw_path;
  entry["query"] = request.raw_query;
  entry["headers"] = std::move(headers);
  entry["body"] = request.body;
  entry["peer"] = request.peer;
  // The monotonic clock (CLOCK_MONOTONIC on Linux, Python's time.monotonic),
  // so that a test can time what a client did after a request arrived.
  entry["received_ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
  // The new entry goes in before the oldest are dropped: with a limit of 2, the third request
  // leaves entries 2 and 3. A limit of 0 keeps none.
  log_.push_back(std::move(entry));
  while (log_.size() > options_.log_limit) log_.pop_front();
}

Response Simulator::Handle(const Request& request) {
  const auto& seg = request.segments;
  // Must come before the general control branch: AwaitHeld locks mu_ itself, and locking it twice
  // in one thread would deadlock.
  if (seg.size() == 2 && seg[0] == "sim" && seg[1] == "held" && request.method == "GET") {
    return AwaitHeld(request);
  }
  if (!seg.empty() && seg[0] == "sim") {
    // Control requests return here, before the log and the fault switches, so a test can always
    // reach the switches and does not use up a fault by doing so.
    std::lock_guard lock(mu_);
    return Control(request);
  }
  std::string_view service = "other";
  if (seg.size() == 2 && seg[0] == "identity" && seg[1] == "token") {
    service = "iam";
  } else if (seg.size() >= 2 && seg[0] == "v1" && seg[1] == "resource_groups") {
    service = "rm";
  } else if (!seg.empty() && seg[0] == "v1") {
    service = "vpc";
  }

  int delay = 0;
  {
    std::unique_lock lock(mu_);
    Log(request, service);
    if (!faults_.hold.empty() && faults_.hold == service) {
      // Logged first, so a test that sees it held knows it arrived.
      faults_.hold.clear();
      HoldUntilReleased(lock);
    }
    // A count of -1 delays requests without counting down, 0 delays none, and 2 delays the next
    // two. Unknown paths use up the count too.
    if (faults_.delay_ms > 0 && faults_.delay_count != 0) {
      delay = faults_.delay_ms;
      if (faults_.delay_count > 0) --faults_.delay_count;
    }
    // Reads the extra delay and resets it in one step, so it applies once. It adds up with the
    // general one: 200 and 500 ms make 700.
    if (service == "iam") delay += std::exchange(faults_.iam_delay_ms, 0);
  }
  // Sleeps without mu_, so that other requests and the control endpoints keep working meanwhile.
  if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));

  // The switches may have changed during the delay; those below are read as they are now.
  std::unique_lock lock(mu_);
  // A lambda, so that each early return still passes through the truncation, content type and hold
  // steps that follow.
  Response out = [&] {
    if (service == "other") return ManagerError(404, "No simulated service answers at this path.");
    // Comes before the token check, so a forced status is returned whether or not the request
    // carries a valid token. It also outranks iam_error and unauthorized, which are not used up
    // meanwhile.
    if (faults_.status_count > 0) {
      --faults_.status_count;
      if (faults_.status_body) {
        Response forced;
        forced.status = faults_.status;
        forced.body = *faults_.status_body;
        return forced;
      }
      const auto text = "Simulated failure with status " + std::to_string(faults_.status) + ".";
      if (service == "rm") return ManagerError(faults_.status, text);
      if (service == "iam") {
        return Response::FromJson(faults_.status,
                                  Json{{"errorCode", "SVNIM0500E"}, {"errorMessage", text}});
      }
      return Response::FromJson(faults_.status,
                                ApiError(CodeForStatus(faults_.status), text, state_.ids.Uuid()));
    }
    if (service == "iam") {
      if (faults_.iam_error) {
        Json body = *faults_.iam_error;
        faults_.iam_error.reset();
        // The status travels inside the object and is taken out again:
        // {"status":503,"errorCode":"X"} is answered as 503 with the body {"errorCode":"X"}.
        // Without it the answer is 500.
        const int status = body.value("status", 500);
        body.erase("status");
        return Response::FromJson(status, body);
      }
      return HandleIam(state_, request);
    }
    // The VPC API and the resource manager: both want the bearer token.
    if (faults_.unauthorized > 0) {
      --faults_.unauthorized;
      return Unauthorized(state_, service);
    }
    if (!BearerAccepted(state_, request)) return Unauthorized(state_, service);
    // Drops the leading "v1", so {"v1","vpcs","7"} becomes {"vpcs","7"}. The span only refers to
    // the request's segments, without copying them.
    const auto rest = std::span<const std::string>(seg).subspan(1);
    if (service == "rm") return HandleResourceManager(state_, request, rest);
    return vpc_->Handle(request, rest);
  }();
  bool hold = false;
  // A paged list's answer starts with its link to the first page.
  if (service == "vpc" && request.method == "GET" && out.status == 200 &&
      out.body.starts_with(R"({"first":)")) {
    // With truncate_page at 2, the first page brings it to 1 and the second to 0. That sets
    // truncate_once, which the block below applies to this same answer. At 0 the first test fails,
    // so the switch is off.
    if (faults_.truncate_page > 0 && --faults_.truncate_page == 0) faults_.truncate_once = true;
    // Only noted here; the wait comes last, when the answer is complete, so changes made to the
    // state during the hold do not show in it.
    hold = faults_.hold_page > 0 && --faults_.hold_page == 0;
  }
  if (service != "other") {
    if (faults_.truncate_once) {
      faults_.truncate_once = false;
      // Cuts 101 bytes to 50. It happens before the answer is handed to httplib, so the length
      // announced fits the shortened body and the client sees a complete HTTP exchange with broken
      // JSON.
      out.body.resize(out.body.size() / 2);
    }
    if (!faults_.content_type_once.empty()) {
      out.content_type = faults_.content_type_once;
      faults_.content_type_once.clear();
    }
  }
  if (hold) {
    HoldUntilReleased(lock);
  }
  if (options_.verbose) {
    std::cerr << request.method << ' ' << request.target << " -> " << out.status << std::endl;
  }
  return out;
}

// Called without mu_, which it takes itself.
Response Simulator::AwaitHeld(const Request& request) {
  // A whole number from the query, or `fallback` when it is absent; a
  // value out of [0, most] fails the request.
  const auto number = [&](const char* name, int fallback, int most) -> std::optional<int> {
    const auto text = FirstValue(request.query, name);
    if (!text) return fallback;
    const auto v = ParseInt(*text);
    if (!v || *v < 0 || *v > most) return std::nullopt;
    return static_cast<int>(*v);
  };
  const auto count = number("count", 1, 1000000);
  const auto timeout_ms = number("timeout_ms", 1000, 60000);
  if (!count || !timeout_ms) {
    return ManagerError(400, "count must be 0 to 1000000 and timeout_ms 0 to 60000.");
  }
  std::unique_lock lock(mu_);
  // The wait gives mu_ up, without which no request could become held. A timeout is not an error:
  // the answer tells how many are held, perhaps fewer than asked for. A count of 0 returns at
  // once.
  release_.wait_for(lock, std::chrono::milliseconds(*timeout_ms),
                    [&] { return held_ >= *count || stopping_; });
  return Response::FromJson(200, Json{{"held", held_}});
}

// Runs with mu_ held by Handle, so it may use the state, switches and log directly but must not
// lock mu_ again.
Response Simulator::Control(const Request& request) {
  const auto& seg = request.segments;
  // Any other depth gives an empty name, so "/sim/faults/x" matches nothing and ends in the 404.
  const auto what = seg.size() == 2 ? std::string_view(seg[1]) : std::string_view();
  const auto& method = request.method;
  if (what == "health" && method == "GET") {
    return Response::FromJson(200, Json{{"status", "ok"}, {"base_url", base_url_}});
  }
  if (what == "faults") {
    if (method == "GET") return Response::FromJson(200, FaultsJson());
    if (method == "POST") return SetFaults(request);
    if (method == "DELETE") {
      ClearFaults();
      // These two switches live in state_ and not in faults_, so ClearFaults does not reach them.
      // Tokens replaced by "expire_token" or "revoke_refresh_token" stay replaced.
      state_.awkward_start_tokens = false;
      state_.foreign_next_origin.clear();
      return Response::Empty(204);
    }
  }
  if (what == "requests") {
    if (method == "GET") {
      const auto service = FirstValue(request.query, "service");
      Json list = Json::array();
      for (const auto& entry : log_) {
        // Without a "service" parameter each entry is listed. Reading does not empty the log.
        if (!service || entry.value("service", std::string()) == *service) list.push_back(entry);
      }
      return Response::FromJson(200, list);
    }
    if (method == "DELETE") {
      log_.clear();
      return Response::Empty(204);
    }
  }
  if (what == "state" && method == "GET") {
    return Response::FromJson(200, Json{{"instances", state_.instances.size()},
                                        {"images", state_.images.size()},
                                        {"keys", state_.keys.size()},
                                        {"vpcs", state_.vpcs.size()},
                                        {"subnets", state_.subnets.size()},
                                        {"floating_ips", state_.floating_ips.size()},
                                        {"resource_groups", state_.resource_groups.size()},
                                        {"tokens_issued", state_.tokens_issued},
                                        {"access_token", state_.access_token},
                                        {"refresh_token", state_.refresh_token}});
  }
  if (what == "shutdown" && method == "POST") {
    // Held answers end first: the server waits for its threads.
    stopping_ = true;
    release_.notify_all();
    // Only signals the watcher thread. Waiting for the server to end here would block for good, as
    // the server in turn waits for this request.
    RequestStop();
    return Response::FromJson(200, Json{{"status", "stopping"}});
  }
  return ManagerError(404, "Unknown control endpoint.");
}

// Needs mu_ held. The result is not a valid body for SetFaults: "held" and "unauthorized" are
// reported here but refused there as unknown switches.
Json Simulator::FaultsJson() const {
  Json out = Json::object();
  out["unauthorized"] = faults_.unauthorized;
  out["status"] = faults_.status;
  out["count"] = faults_.status_count;
  out["delay_ms"] = faults_.delay_ms;
  out["delay_count"] = faults_.delay_count;
  out["iam_delay_ms"] = faults_.iam_delay_ms;
  out["hold"] = faults_.hold;
  out["truncate_body"] = faults_.truncate_once;
  out["truncate_page"] = faults_.truncate_page;
  out["hold_page"] = faults_.hold_page;
  out["held"] = held_;
  out["content_type"] = faults_.content_type_once;
  out["iam_error"] = faults_.iam_error ? *faults_.iam_error : Json(nullptr);
  out["awkward_start_tokens"] = state_.awkward_start_tokens;
  out["foreign_next_url"] = state_.foreign_next_origin;
  return out;
}

// Works on copies of the switches and stores them at the end. Switches not named in the body keep
// their value, unless "clear" starts from the defaults. Needs mu_ held.
Response Simulator::SetFaults(const Request& request) {
  const auto body = Json::parse(request.body, nullptr, false);
  const auto reject = [](std::string message) { return ManagerError(400, message); };
  if (body.is_discarded() || !body.is_object()) return reject("The body must be a JSON object.");
  // An absent key counts as success and leaves `out` alone; false means a wrong type or range. The
  // range is checked on 64 bits, so 4294967297 is refused and not narrowed to 1.
  const auto integer = [&](const char* key, int low, int high, int& out) {
    const auto it = body.find(key);
    if (it == body.end()) return true;
    if (!it->is_number_integer() || it->get<std::int64_t>() < low ||
        it->get<std::int64_t>() > high) {
      return false;
    }
    out = it->get<int>();
    return true;
  };
  // Anything but a true boolean counts as false, so {"release":1} is accepted and releases
  // nothing.
  const auto flag = [&](const char* key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_boolean() && it->get<bool>();
  };
  static constexpr std::string_view kKnown[] = {"clear",
                                                "unauthorized_once",
                                                "unauthorized_count",
                                                "status",
                                                "count",
                                                "body",
                                                "delay_ms",
                                                "delay_count",
                                                "iam_delay_ms",
                                                "hold",
                                                "release",
                                                "truncate_body",
                                                "truncate_page",
                                                "hold_page",
                                                "content_type",
                                                "expire_token",
                                                "revoke_refresh_token",
                                                "awkward_start_tokens",
                                                "foreign_next_url",
                                                "iam_error"};
  for (const auto& [key, value] : body.items()) {
    if (std::find(std::begin(kKnown), std::end(kKnown), key) == std::end(kKnown)) {
      return reject("Unknown fault switch: " + key);
    }
  }
  // Everything is checked before anything changes, so a refused request
  // leaves the switches as they were.
  const bool clear = flag("clear");
  // "clear" is applied first, so {"clear":true,"delay_ms":50} leaves the delay as the one active
  // switch.
  Faults next = clear ? Faults{} : faults_;
  bool awkward = clear ? false : state_.awkward_start_tokens;
  std::string foreign = clear ? std::string() : state_.foreign_next_origin;
  // Set before "unauthorized_count" is read, so the count wins when both are sent.
  if (flag("unauthorized_once")) next.unauthorized = 1;
  if (!integer("unauthorized_count", 0, 1000000, next.unauthorized)) {
    return reject("unauthorized_count must be a whole number, 0 or more.");
  }
  if (body.contains("status")) {
    if (!integer("status", 100, 599, next.status)) return reject("status must be from 100 to 599.");
    // A new status applies once and drops an earlier forced body. "count" and "body" are read
    // after this and so can override both: {"status":503,"count":3} fails three requests.
    next.status_count = 1;
    next.status_body.reset();
  }
  if (!integer("count", 0, 1000000, next.status_count)) return reject("count must be 0 or more.");
  if (const auto it = body.find("body"); it != body.end()) {
    if (!it->is_string()) return reject("body must be a string.");
    next.status_body = it->get<std::string>();
  }
  if (!integer("delay_ms", 0, 600000, next.delay_ms))
    return reject("delay_ms must be 0 to 600000.");
  // A new delay lasts until cleared, even if an earlier count had run out, unless "delay_count" in
  // the same request limits it.
  if (body.contains("delay_ms")) next.delay_count = -1;
  if (!integer("delay_count", -1, 1000000, next.delay_count))
    return reject("delay_count must be -1 or more.");
  if (!integer("iam_delay_ms", 0, 600000, next.iam_delay_ms))
    return reject("iam_delay_ms must be 0 to 600000.");
  if (const auto it = body.find("hold"); it != body.end()) {
    // The empty text is allowed and withdraws a hold that has not caught a request yet; one
    // already held needs "release" or "clear".
    if (!it->is_string() || (*it != "vpc" && *it != "iam" && *it != "rm" && *it != "")) {
      return reject("hold must be \"vpc\", \"iam\", \"rm\" or \"\".");
    }
    next.hold = it->get<std::string>();
  }
  if (body.contains("truncate_body")) next.truncate_once = flag("truncate_body");
  if (!integer("truncate_page", 0, 1000000, next.truncate_page))
    return reject("truncate_page must be 0 or more.");
  if (!integer("hold_page", 0, 1000000, next.hold_page))
    return reject("hold_page must be 0 or more.");
  if (const auto it = body.find("content_type"); it != body.end()) {
    if (!it->is_string()) return reject("content_type must be a string.");
    next.content_type_once = it->get<std::string>();
  }
  if (const auto it = body.find("iam_error"); it != body.end()) {
    if (it->is_null()) {
      next.iam_error.reset();
    } else if (!it->is_object()) {
      return reject("iam_error must be an object such as {\"status\":500,\"errorCode\":\"...\"}.");
    } else {
      // The status becomes the answer's status line, so it is checked here
      // rather than when the answer is made.
      if (const auto status = it->find("status");
          status != it->end() &&
          (!status->is_number_integer() || status->get<std::int64_t>() < 100 ||
           status->get<std::int64_t>() > 599)) {
        return reject("iam_error's status must be a whole number from 100 to 599.");
      }
      next.iam_error = *it;
    }
  }
  if (const auto it = body.find("foreign_next_url"); it != body.end()) {
    if (it->is_boolean()) {
      // The name "invalid" is reserved and does not resolve in the DNS, so a client that follows
      // such a link reaches no real host.
      foreign = it->get<bool>() ? "http://foreign.invalid" : "";
    } else if (it->is_string() && (it->get<std::string>().starts_with("http://") ||
                                   it->get<std::string>().starts_with("https://"))) {
      foreign = it->get<std::string>();
    } else {
      return reject("foreign_next_url must be a boolean or an http(s) origin.");
    }
  }
  if (body.contains("awkward_start_tokens")) awkward = flag("awkward_start_tokens");
  // From here on nothing can be refused, so the changes are stored together.
  state_.awkward_start_tokens = awkward;
  state_.foreign_next_origin = std::move(foreign);
  // Overwrites the current token; the old one is not kept, and "clear" does not bring it back.
  if (flag("expire_token")) state_.access_token = "expired-" + state_.ids.Hex(32);
  if (flag("revoke_refresh_token")) state_.refresh_token = "revoked-" + state_.ids.Hex(32);
  faults_ = std::move(next);
  // The released threads need mu_ to go on, which this request still holds, so "held" in the
  // answer below still counts them.
  if (clear || flag("release")) ReleaseHeld();
  return Response::FromJson(200, FaultsJson());
}

void Simulator::ClearFaults() {
  faults_ = Faults{};
  ReleaseHeld();
}

// A counter and not a flag, because a flag would have to be reset at a moment when each waiting
// thread had seen it.
void Simulator::ReleaseHeld() {
  ++releases_;
  release_.notify_all();
}

// The caller's lock is given up during the wait and held again on return, so values read from the
// shared state before the call may be out of date.
void Simulator::HoldUntilReleased(std::unique_lock<std::mutex>& lock) {
  ++held_;
  // The same condition variable serves both sides: this call wakes those waiting for held_ to
  // rise, while ReleaseHeld wakes the held requests. Each side checks its own condition again
  // after waking.
  release_.notify_all();
  // Remembers the count at arrival. A request held at 4 goes on when it reaches 5, while one that
  // arrives after that release notes 5 and waits for the next.
  const auto releases = releases_;
  release_.wait(lock, [&] { return releases_ != releases || stopping_; });
  --held_;
}

}  // namespace vt::sim
