// The local simulator of the cloud: one HTTP(S) server on 127.0.0.1 that
// serves the VPC API under "/v1", the IAM token endpoint "/identity/token",
// the resource manager under "/v1/resource_groups", and its own control
// endpoints under "/sim" (fault switches, request log, shutdown).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "exchange.h"
#include "state.h"
#include "wire.h"

namespace httplib {
class Server;
}

namespace vt::sim {

class VpcApi;

struct Options {
  int port = 0;          // 0: any free port
  std::string tls_cert;  // PEM files; both set for HTTPS
  std::string tls_key;
  Json seed = Json::object();
  Generation generate;  // bulk entries on top of the seed's own
  std::string token;    // initial access token; empty: a new one
  std::string refresh_token = "sim-initial-refresh-token";
  std::string client_secret;      // IAM client secret of client "sv"
  std::size_t log_limit = 10000;  // request-log entries kept (oldest dropped)
  bool verbose = false;           // one line per request on standard error
};

class Simulator {
 public:
  explicit Simulator(Options options);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Binds 127.0.0.1 and loads the seed. An error text on failure.
  std::optional<std::string> Start();
  int port() const { return port_; }
  const std::string& base_url() const { return base_url_; }

  // Serves until a stop is requested (RequestStop, POST /sim/shutdown, or
  // `external` turning true, which is looked at a few times a second).
  void Serve(const std::atomic<bool>* external = nullptr);
  // Thread-safe; Serve returns soon after.
  void RequestStop();

  // The current access token (for in-process tests).
  std::string access_token();
  // Waits until `n` requests are held back by "hold" or "hold_page" (for
  // in-process tests).
  void WaitUntilHeld(int n);

 private:
  struct Faults {
    int unauthorized = 0;  // next N API requests answer 401
    int status = 0;        // next `status_count` requests answer `status`
    int status_count = 0;
    std::optional<std::string> status_body;
    int delay_ms = 0;      // each request waits this long first
    int delay_count = -1;  // for this many requests; -1: until cleared
    int iam_delay_ms = 0;  // the next IAM request waits this long first
    std::string hold;      // the next request of this service waits for a release
    bool truncate_once = false;
    // Counted down by each paged VPC list answer; the one that brings a
    // count to zero is cut in half, or held back until the switches are
    // cleared or the simulator stops.
    int truncate_page = 0;
    int hold_page = 0;
    std::string content_type_once;
    std::optional<Json> iam_error;  // next IAM request answers this
  };

  Response Handle(const Request& request);
  Response Control(const Request& request);
  // GET /sim/held?count=N&timeout_ms=T: answers once N requests are held
  // (or the server stops), at the latest after T ms, with how many are.
  Response AwaitHeld(const Request& request);
  Response SetFaults(const Request& request);
  Json FaultsJson() const;
  void Log(const Request& request, std::string_view service);
  // Clears every fault switch and lets held answers go. mu_ held.
  void ClearFaults();
  // Lets every held request go on. mu_ held.
  void ReleaseHeld();
  // Counts the request as held and waits, `lock` on mu_, until it is let
  // go or the server stops.
  void HoldUntilReleased(std::unique_lock<std::mutex>& lock);

  Options options_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::string base_url_;

  std::mutex mu_;  // guards everything below
  State state_;
  std::unique_ptr<VpcApi> vpc_;
  Faults faults_;
  // Held requests ("hold", "hold_page") wait until `releases_` moves on
  // ("release", or clearing the switches) or the server stops; `held_`
  // counts those waiting.
  std::condition_variable release_;
  std::uint64_t releases_ = 0;
  bool stopping_ = false;
  int held_ = 0;
  std::deque<Json> log_;
  std::size_t sequence_ = 0;

  std::mutex stop_mu_;
  std::condition_variable stop_cv_;
  bool stop_ = false;
};

}  // namespace vt::sim
