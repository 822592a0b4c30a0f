// Walks the command catalogue over the handlers: every flag a command
// defines must change what it does, and no flag outside its definition may
// change anything (a handler that reads such a flag would only ever see it
// empty, since the parser refuses flags a command does not define).

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <type_traits>

#include "cli/flag.h"
#include "platform/fake_file_system.h"
#include "platform/http/testing/fake_transport.h"
#include "plugin/commands/kx/compute/images.h"
#include "plugin/commands/kx/compute/instances.h"
#include "plugin/commands/kx/compute/keys.h"
#include "plugin/commands/kx/compute/strings.h"
#include "plugin/commands/kx/geography/regions.h"
#include "plugin/commands/kx/geography/strings.h"
#include "plugin/commands/kx/geography/zones.h"
#include "plugin/commands/kx/network/floatingips.h"
#include "plugin/commands/kx/network/strings.h"
#include "plugin/commands/kx/network/subnets.h"
#include "plugin/commands/kx/network/vpcs.h"
#include "plugin/commands/kx/test_support.h"
#include "plugin/i18n/detection/detection.h"
#include "plugin/i18n/i18n.h"
#include "plugin/metadata/kx/commands.h"
#include "sdk/stratova/terminal/color.h"

namespace vt::plugin::commands::kx {
namespace {

using fakes::FakePluginContext;
using fakes::Terminal;
using platform::http::testing::FakeTransport;
using platform::http::testing::kTestBaseURL;
using Values = std::map<std::string, std::string, std::less<>>;

// Everything one command run touches, made fresh for each run. Every
// confirmation is answered "n", so that only --force lets a deletion or a
// power action through.
struct World {
  Terminal term{"n\n"};
  FakePluginContext ctx = kx::fakes::KXUser();
  platform::FakeFileSystem files;
  FakeTransport wire;

  // The command's handler on the scripted wire, with the fake file system
  // for the handlers that read files, chosen by the handler's constructor.
  template <class Handler>
  Handler Make() {
    using ComputeClient = std::unique_ptr<client::compute::ComputeClient>;
    using NetworkClient = std::unique_ptr<client::network::NetworkClient>;
    using UI = sdk::stratova::terminal::UI;
    using Context = sdk::plugin::PluginContext;
    Handler h = [&] {
      if constexpr (std::is_constructible_v<Handler, UI&, Context&, ComputeClient,
                                            platform::FileSystem&>) {
        return Handler(term.ui, ctx, Compute(), files);
      } else if constexpr (std::is_constructible_v<Handler, UI&, Context&, ComputeClient>) {
        return Handler(term.ui, ctx, Compute());
      } else if constexpr (std::is_constructible_v<Handler, UI&, Context&, NetworkClient>) {
        return Handler(term.ui, ctx, Network());
      } else {
        return Handler(term.ui, ctx, Geography());
      }
    }();
    h.SetResourceGroupLookup(
        [](const std::string& name, const std::string&) -> std::expected<std::string, std::string> {
          return "rg-of-" + name;
        });
    return h;
  }
  std::unique_ptr<client::compute::ComputeClient> Compute() {
    return client::compute::NewClient(ctx, wire.Client(), std::string(kTestBaseURL));
  }
  std::unique_ptr<client::network::NetworkClient> Network() {
    return client::network::NewClient(ctx, wire.Client(), std::string(kTestBaseURL));
  }
  std::unique_ptr<client::geography::Client> Geography() {
    return client::geography::NewClient(ctx, wire.Client(), std::string(kTestBaseURL));
  }
};

using Run = std::function<Result(World&, const cli::Context&)>;

struct Entry {
  Run run;
  std::vector<std::string> args;  // as many as the command needs
  Values flags;                   // a start from which every flag matters
};

// The arguments a command needs and the flags it starts from, for the
// commands that take any: the others run with none.
const std::map<std::string, Entry, std::less<>>& Samples() {
  static const std::map<std::string, Entry, std::less<>> samples = {
      {"image", {{}, {"i"}, {}}},
      {"instance", {{}, {"i"}, {}}},
      {"instance-create", {{}, {"n", "vpc", "zone", "profile", "subnet", "1"}, {}}},
      {"instance-delete", {{}, {"i"}, {}}},
      {"instance-update", {{}, {"i"}, {{"name", "new"}}}},
      {"instance-start", {{}, {"i"}, {}}},
      {"instance-stop", {{}, {"i"}, {{"force", "true"}}}},
      {"instance-reboot", {{}, {"i"}, {{"force", "true"}}}},
      {"instance-actions", {{}, {"i"}, {}}},
      {"instance-action", {{}, {"i", "a"}, {}}},
      {"instance-action-cancel", {{}, {"i", "a"}, {}}},
      {"instance-profile", {{}, {"p"}, {}}},
      {"instance-network-interfaces", {{}, {"i"}, {}}},
      {"instance-network-interface", {{}, {"i", "n"}, {}}},
      {"instance-network-interface-update", {{}, {"i", "n"}, {{"name", "new"}}}},
      {"instance-network-interface-floating-ips", {{}, {"i", "n"}, {}}},
      {"instance-network-interface-floating-ip", {{}, {"i", "n", "a"}, {}}},
      {"instance-network-interface-floating-ip-add", {{}, {"i", "n", "a"}, {}}},
      {"instance-network-interface-floating-ip-remove", {{}, {"i", "n", "a"}, {}}},
      {"instance-volume-attachments", {{}, {"i"}, {}}},
      {"instance-volume-attachment", {{}, {"i", "v"}, {}}},
      {"instance-volume-attachment-update", {{}, {"i", "v"}, {}}},
      {"key", {{}, {"k"}, {}}},
      {"key-create", {{}, {"n", "ssh-rsa AAAA"}, {}}},
      {"key-update", {{}, {"k"}, {{"name", "new"}}}},
      {"key-delete", {{}, {"k"}, {}}},
      {"region", {{}, {"r"}, {}}},
      {"zones", {{}, {"r"}, {}}},
      {"zone", {{}, {"r", "z"}, {}}},
      {"floating-ip", {{}, {"f"}, {}}},
      {"floating-ip-reserve", {{}, {"n"}, {{"zone", "z"}}}},
      {"floating-ip-update", {{}, {"f"}, {{"name", "new"}}}},
      {"floating-ip-release", {{}, {"f"}, {}}},
      {"subnet", {{}, {"s"}, {}}},
      {"subnet-create", {{}, {"s", "v", "z"}, {{"ipv4-cidr-block", "10.0.0.0/24"}}}},
      {"subnet-update", {{}, {"s"}, {{"name", "new"}}}},
      {"subnet-delete", {{}, {"s"}, {}}},
      {"vpc", {{}, {"v"}, {}}},
      {"vpc-create", {{}, {"v"}, {}}},
      {"vpc-update", {{}, {"v"}, {{"name", "new"}}}},
      {"vpc-delete", {{}, {"v"}, {}}},
  };
  return samples;
}

// Every command of the command table: its handler method with its sample.
const std::map<std::string, Entry, std::less<>>& Entries() {
  static const std::map<std::string, Entry, std::less<>> entries = [] {
    std::map<std::string, Entry, std::less<>> out = {
#define VT_KX_COMMAND(name, alias, usage, description, group, handler, method, ...) \
  {name,                                                                            \
   {[](World& w, const cli::Context& c) { return w.Make<group::handler>().method(c); }, {}, {}}},
#include "plugin/metadata/kx/commands.def"
    };
    for (auto& [name, entry] : out) {
      if (auto it = Samples().find(name); it != Samples().end()) {
        entry.args = it->second.args;
        entry.flags = it->second.flags;
      }
    }
    return out;
  }();
  return entries;
}

// What a run did, as far as anyone outside can tell.
struct Outcome {
  int code = 0;
  std::string message, out, err;
  std::vector<std::string> requests;
  bool operator==(const Outcome&) const = default;
};

std::string Describe(const Outcome& o) {
  std::string s =
      "exit " + std::to_string(o.code) + " " + o.message + "\nout: " + o.out + "\nerr: " + o.err;
  for (const auto& r : o.requests) s += "\nsent: " + r;
  return s;
}

void PrintTo(const Outcome& o, std::ostream* os) { *os << Describe(o); }

Outcome RunOnce(const Entry& entry, const cli::Command& command, const Values& flags) {
  World w;
  std::map<std::string, bool, std::less<>> set;
  for (const auto& [name, value] : flags) set[name] = true;
  const Result result = entry.run(w, cli::Context(command, entry.args, flags, std::move(set)));
  Outcome o;
  if (!result) {
    o.code = result.error().code;
    o.message = result.error().message;
  }
  o.out = w.term.out.text;
  o.err = w.term.err.text;
  for (const auto& r : w.wire.Seen()) o.requests.push_back(r.method + " " + r.url + " " + r.body);
  return o;
}

// A value that makes a flag count: given for a boolean, a number for an
// integer, a non-empty text otherwise.
std::string Given(const cli::Flag& flag) {
  switch (flag.kind) {
    case cli::FlagKind::kBool: return "true";
    case cli::FlagKind::kInt64: return "5";
    case cli::FlagKind::kString: return "x";
  }
  return "x";
}

struct StartUp {
  StartUp() {
    sdk::stratova::terminal::SetColorOutputForTesting(false);
    metadata::kx::Init();
    compute::InitHeaders();
    network::InitHeaders();
    geography::InitHeaders();
  }
};

TEST(CatalogueWalk, EveryCommandHasAHandlerMethod) {
  StartUp start_up;
  std::set<std::string, std::less<>> catalogue;
  for (const auto& c : metadata::kx::KXCommands()) catalogue.insert(c.name);
  std::set<std::string, std::less<>> walked;
  for (const auto& [name, entry] : Entries()) walked.insert(name);
  EXPECT_EQ(catalogue, walked);
  // A sample of a command renamed or gone would no longer be walked.
  for (const auto& [name, sample] : Samples()) EXPECT_TRUE(catalogue.contains(name)) << name;
}

TEST(CatalogueWalk, EverySamplePassesTheArgumentCheck) {
  StartUp start_up;
  // A command whose sample lacks an argument fails before it sends or asks
  // anything, and the walk would see nothing but that failure.
  for (const auto& command : metadata::kx::KXCommands()) {
    const Entry& entry = Entries().at(command.name);
    const Outcome base = RunOnce(entry, command, entry.flags);
    EXPECT_TRUE(base.code == 0 || !base.requests.empty())
        << command.name << " needs a sample with its arguments\n"
        << Describe(base);
  }
}

TEST(CatalogueWalk, EveryDefinedFlagChangesWhatTheCommandDoes) {
  StartUp start_up;
  for (const auto& command : metadata::kx::KXCommands()) {
    auto it = Entries().find(command.name);
    ASSERT_NE(it, Entries().end()) << command.name;
    const Entry& entry = it->second;
    const Outcome base = RunOnce(entry, command, entry.flags);
    for (const auto& flag : command.flags) {
      const std::string key = flag.Names().front();
      Values toggled = entry.flags;
      if (toggled.contains(key)) {
        toggled.erase(key);
      } else {
        toggled[key] = Given(flag);
      }
      EXPECT_NE(RunOnce(entry, command, toggled), base)
          << command.name << " does not read --" << key;
    }
  }
}

TEST(CatalogueWalk, EmptyOrDotArgumentsAreUsageFailuresAndSendNothing) {
  StartUp start_up;
  for (const auto& command : metadata::kx::KXCommands()) {
    const Entry& entry = Entries().at(command.name);
    Values flags = entry.flags;
    // Past any confirmation, so that only the argument check can stop it.
    flags["f"] = "true";
    for (size_t i = 0; i < entry.args.size(); ++i) {
      for (const char* bad : {"", ".", ".."}) {
        Entry changed = entry;
        changed.args[i] = bad;
        const Outcome o = RunOnce(changed, command, flags);
        const std::string what =
            command.name + " with argument " + std::to_string(i + 1) + " \"" + bad + "\"";
        EXPECT_EQ(o.code, 1) << what << "\n" << Describe(o);
        EXPECT_TRUE(o.requests.empty()) << what << "\n" << Describe(o);
        EXPECT_TRUE(o.out.starts_with("FAILED\n")) << what << "\n" << Describe(o);
      }
    }
  }
}

TEST(CatalogueWalk, TimeOutsShowTheTranslatedTimeOutMessageInEveryLocale) {
  StartUp start_up;
  const cli::Command* key = nullptr;
  for (const auto& command : metadata::kx::KXCommands()) {
    if (command.name == "key") key = &command;
  }
  ASSERT_NE(key, nullptr);
  for (std::string_view locale : i18n::kSupportedLocales) {
    i18n::InitT([&] { return std::string(locale); }, i18n::detection::FixedDetector("", ""));
    for (const bool connecting : {false, true}) {
      World w;
      namespace ph = platform::http;
      w.wire.On("GET", "/keys/k",
                std::unexpected(ph::Error{ph::ErrorKind::kTimeout, ph::TlsProblem::kNone,
                                          connecting, "Operation timed out after 30000 ms"}));
      const Result r = Entries().at("key").run(w, cli::Context(*key, {"k"}, {}, {}));
      ASSERT_FALSE(r) << locale;
      EXPECT_EQ(r.error().code, 1);
      EXPECT_TRUE(w.term.out.text.ends_with(
          "\n" + i18n::T("FAILED") + "\n" +
          i18n::T("Timed out trying to connect to Quenor Cloud Vantor.") + "\n\n"))
          << locale << ": " << w.term.out.text;
    }
  }
  i18n::InitT([] { return std::string("en_US"); }, i18n::detection::FixedDetector("", ""));
}

TEST(CatalogueWalk, NoFlagOutsideTheDefinitionChangesAnything) {
  StartUp start_up;
  // Every flag name of the catalogue, and those of the handler methods no
  // command calls.
  std::set<std::string, std::less<>> names = {"ipv4", "ipv6", "secondary-addresses",
                                              "security-group-ids"};
  for (const auto& command : metadata::kx::KXCommands()) {
    for (const auto& flag : command.flags) names.insert(flag.name);
  }
  for (const auto& command : metadata::kx::KXCommands()) {
    const Entry& entry = Entries().at(command.name);
    const Outcome base = RunOnce(entry, command, entry.flags);
    std::set<std::string, std::less<>> own;
    for (const auto& flag : command.flags) {
      for (const auto& n : flag.Names()) own.insert(n);
    }
    for (const auto& name : names) {
      cli::Flag probe = cli::StringFlag(name, "");
      if (own.contains(probe.Names().front())) continue;
      // Read as a text or as a boolean, the stray flag must go unnoticed.
      for (cli::Flag extra :
           {cli::StringFlag(name, ""), cli::BoolFlag(name, ""), cli::Int64Flag(name, "")}) {
        cli::Command widened = command;
        widened.flags.push_back(extra);
        Values flags = entry.flags;
        flags[extra.Names().front()] = Given(extra);
        EXPECT_EQ(RunOnce(entry, widened, flags), base)
            << command.name << " reads --" << name << ", which it does not define";
      }
    }
  }
}

}  // namespace
}  // namespace vt::plugin::commands::kx
