// The host configuration's two files over any bytes: each is read or
// refused; a file that reads writes out and reads back the same keys and
// values, also after a token save that keeps the keys it does not know;
// a refused file is never written.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "json/writer.h"
#include "platform/fake_file_system.h"
#include "platform/text.h"
#include "sdk/stratova/configuration/core_config/cf_config.h"
#include "sdk/stratova/configuration/core_config/repository.h"
#include "sdk/stratova/configuration/core_config/sv_config.h"

namespace {

namespace cc = vt::sdk::stratova::configuration::core_config;

constexpr const char* kMain = "/h/.stratova/config.json";
constexpr const char* kCF = "/h/.stratova/.cf/config.json";

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string RecordText(const cc::SVConfigData& d) {
  auto text = vt::json::Dump(d.RecordMap(), 0, true);
  Check(text.has_value());
  return *text;
}

// Whether an object the record reads (the top level, the records and
// lists in it) holds two keys that differ only in letter case. The reader
// takes the last of them in document order, and a token save writes the
// keys sorted, so another of them may win afterwards: a known limit of
// the file's sorted form, kept out of the oracle.
bool HasCaseTwins(const cc::Json& doc) {
  std::vector<const cc::Json*> objects{&doc};
  for (const auto& [key, value] : doc.items()) {
    if (value.is_object()) objects.push_back(&value);
    if (value.is_array())
      for (const auto& item : value)
        if (item.is_object()) objects.push_back(&item);
  }
  for (const cc::Json* object : objects) {
    std::set<std::string> folded;
    for (const auto& [key, value] : object->items()) {
      if (!folded.insert(vt::platform::AsciiLower(key)).second) return true;
    }
  }
  return false;
}

// Marshal, read back, marshal again: the same bytes.
template <class Data>
void RoundTrip(Data& read) {
  auto written = read.Marshal();
  Check(written.has_value());
  Data again;
  Check(again.Unmarshal(*written).has_value());
  auto rewritten = again.Marshal();
  Check(rewritten.has_value() && *rewritten == *written);
}

// A store over a file that holds `text`, for `use`: when the file does not
// load, nothing may write it.
template <class Use>
void ThroughStore(const char* path, std::string_view text, Use&& use) {
  vt::platform::FakeFileSystem fs;
  fs.Put(kMain, path == kMain ? std::string(text) : std::string("{}"));
  if (path == kCF) fs.Put(kCF, std::string(text));
  auto config = cc::NewCoreConfigFromPath(kCF, kMain, fs);
  use(*config, fs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  cc::SVConfigData main;
  const bool main_reads = main.Unmarshal(text).has_value();
  if (main_reads) RoundTrip(main);
  ThroughStore(kMain, text, [&](cc::ReadWriter& config, vt::platform::FakeFileSystem& fs) {
    Check(config.Load().has_value() == main_reads);
    if (!main_reads) {
      (void)config.SetIAMToken("Bearer fuzz");
      (void)config.SetLocale("fr_FR");
      (void)config.RenewIAMTokens([](const cc::IAMTokens&) {
        return std::optional(cc::IAMTokens{"Bearer f", "r"});
      });
      Check(fs.writes[kMain] == 0 && *fs.Data(kMain) == text);
      return;
    }
    // The token save writes the file's whole object back with the token
    // changed: every other value reads back as it was.
    Check(config.SetIAMToken("Bearer fuzz").has_value());
    cc::SVConfigData saved;
    Check(saved.Unmarshal(*fs.Data(kMain)).has_value());
    main.IAMToken = "Bearer fuzz";
    if (!HasCaseTwins(main.rawMap.Map())) Check(RecordText(saved) == RecordText(main));
  });

  cc::CFConfigData cf;
  const bool cf_reads = cf.Unmarshal(text).has_value();
  if (cf_reads) RoundTrip(cf);
  ThroughStore(kCF, text, [&](cc::ReadWriter& config, vt::platform::FakeFileSystem& fs) {
    auto view = config.CFConfig();
    (void)view->HasAPIEndpoint();
    if (!cf_reads) {
      (void)view->SetUAAToken("bearer fuzz");
      (void)view->SetAPIEndpoint("https://api.fuzz");
      Check(fs.writes[kCF] == 0 && *fs.Data(kCF) == text);
    }
  });
  return 0;
}
