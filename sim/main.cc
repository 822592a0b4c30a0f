// vantor-sim: the local simulator of the cloud for the demo, the end-to-end
// tests and the benchmarks.
//
//   vantor-sim [--port N] [--tls-cert F --tls-key F] [--seed F | --no-seed]
//              [--generate KIND=N]... [--token T] [--refresh-token R]
//              [--iam-client-secret S] [--log-limit N] [--verbose]
//   vantor-sim --make-token [--seed F]
//
// Binds 127.0.0.1 only, prints "listening on http(s)://127.0.0.1:PORT" once
// ready, and serves until SIGTERM, SIGINT or POST /sim/shutdown.

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "auth.h"
#include "simulator.h"

#ifndef VT_SIM_DEFAULT_SEED
// A definition on the compiler's command line takes precedence over this one. Either way the text
// becomes the starting value of main's seed path, which --seed replaces and --no-seed clears.
#define VT_SIM_DEFAULT_SEED ""
#endif

namespace {

std::atomic<bool> g_stop{false};
// A signal handler may share only lock-free atomics with the rest of the program, so the build
// stops on a platform where this flag would need a lock.
static_assert(std::atomic<bool>::is_always_lock_free);

// Does nothing but set the flag, because locking a mutex or notifying a condition variable is not
// allowed in a signal handler. Serve polls the flag instead.
extern "C" void OnSignal(int) { g_stop.store(true); }

constexpr std::string_view kUsage =
    "usage: vantor-sim [--port N] [--tls-cert FILE --tls-key FILE] [--seed FILE | --no-seed]\n"
    "                  [--generate KIND=COUNT]... [--token TOKEN] [--refresh-token TOKEN]\n"
    "                  [--iam-client-secret SECRET] [--log-limit N] [--verbose]\n"
    "       vantor-sim --make-token [--seed FILE]\n"
    "The IAM client secret defaults to $VANTOR_NG_IAM_CLIENT_SECRET, else empty.\n";

// Returns 2 for main to exit with, which tells a bad command line apart from the 1 used when the
// seed or the server fails.
int Usage(std::string_view problem) {
  if (!problem.empty()) std::cerr << "vantor-sim: " << problem << '\n';
  std::cerr << kUsage;
  return 2;
}

// Leaves `out` untouched on failure. The upper limit is far below the largest int, so the cast
// cannot lose digits; callers with a tighter range, such as --port, check it afterwards.
bool ParseCount(std::string_view text, int& out) {
  const auto value = vt::sim::ParseInt(text);
  if (!value || *value < 0 || *value > 10'000'000) return false;
  out = static_cast<int>(*value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  vt::sim::Options options;
  // Read before the arguments, so --iam-client-secret overrides the environment.
  if (const char* secret = std::getenv("VANTOR_NG_IAM_CLIENT_SECRET"))
    options.client_secret = secret;
  std::string seed_path = VT_SIM_DEFAULT_SEED;
  bool make_token = false;

  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument as the value and moves `i` past it, whatever it looks like: "--token
    // --verbose" sets the token to "--verbose".
    const auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--port") {
      // ParseCount alone would let 70000 through, hence the second limit. Port 0 is accepted and
      // asks for any free port.
      if (!value(text) || !ParseCount(text, options.port) || options.port > 65535) {
        return Usage("--port needs a port number");
      }
    } else if (arg == "--tls-cert") {
      if (!value(options.tls_cert)) return Usage("--tls-cert needs a file");
    } else if (arg == "--tls-key") {
      if (!value(options.tls_key)) return Usage("--tls-key needs a file");
    } else if (arg == "--seed") {
      if (!value(seed_path)) return Usage("--seed needs a file");
    } else if (arg == "--no-seed") {
      seed_path.clear();
    } else if (arg == "--generate") {
      int count = 0;
      if (!value(text)) return Usage("--generate needs KIND=COUNT");
      const auto eq = text.find('=');
      // Splits at the first '=': "vpcs=20" gives the kind "vpcs" and the count 20, while "=20" and
      // "vpcs" are refused. The kind itself is not checked here.
      if (eq == std::string::npos || eq == 0 ||
          !ParseCount(std::string_view(text).substr(eq + 1), count)) {
        return Usage("--generate needs KIND=COUNT");
      }
      options.generate[text.substr(0, eq)] = count;
    } else if (arg == "--token") {
      if (!value(options.token)) return Usage("--token needs a value");
    } else if (arg == "--refresh-token") {
      if (!value(options.refresh_token)) return Usage("--refresh-token needs a value");
    } else if (arg == "--iam-client-secret") {
      if (!value(options.client_secret)) return Usage("--iam-client-secret needs a value");
    } else if (arg == "--log-limit") {
      int limit = 0;
      if (!value(text) || !ParseCount(text, limit)) return Usage("--log-limit needs a number");
      options.log_limit = static_cast<std::size_t>(limit);
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--make-token") {
      make_token = true;
    } else {
      return Usage("unknown argument: " + std::string(arg));
    }
  }

  // Runs after the whole command line is read, so the last of --seed and --no-seed wins. With an
  // empty path options.seed stays the empty object.
  if (!seed_path.empty()) {
    std::ifstream in(seed_path, std::ios::binary);
    if (!in) {
      std::cerr << "vantor-sim: cannot read the seed file " << seed_path << '\n';
      return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, a syntax error yields a discarded value instead of a throw. The object
    // check then also refuses valid JSON such as a list.
    options.seed = vt::sim::Json::parse(text.str(), nullptr, false);
    if (options.seed.is_discarded() || !options.seed.is_object()) {
      std::cerr << "vantor-sim: the seed file " << seed_path << " is not a JSON object\n";
      return 1;
    }
  }

  if (make_token) {
    // A token with the seed's identity, for a host configuration that the
    // simulator is then started to accept (--token).
    vt::sim::State state;
    if (const auto it = options.seed.find("identity");
        it != options.seed.end() && it->is_object()) {
      state.identity = *it;
    }
    std::cout << vt::sim::MakeAccessToken(state, vt::sim::NowSeconds()) << std::endl;
    return 0;
  }

  vt::sim::Simulator simulator(std::move(options));
  // Start returns a text only when it fails; an empty optional means the port is bound and the
  // seed loaded.
  if (const auto error = simulator.Start()) {
    std::cerr << "vantor-sim: " << *error << '\n';
    return 1;
  }
  // Installed only after Start, so a signal during a long seed load still ends the process by its
  // default action instead of setting a flag that nobody polls yet.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
#ifdef SIGPIPE
  // Writing to a connection the client has closed would otherwise kill the process; ignored, it is
  // just a failed write.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  // Flushed at once, since a parent reading through a pipe waits for this line. It carries the
  // real port even after --port 0.
  std::cout << "listening on " << simulator.base_url() << std::endl;
  simulator.Serve(&g_stop);
  return 0;
}
