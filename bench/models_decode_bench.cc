// Decoding speed and memory of the record engine on instance list pages:
// a 50-item page (a command's usual page) and a page of about 1 MB.
//
// Reports records/s and "peak/json": the most heap in use during one
// decoding (the decoded page included, the input text not) divided by the
// size of the JSON text.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "json/writer.h"
#include "models/models.h"

// ---- heap accounting: every C++ allocation carries its size ---------------

namespace {
// Bytes asked for through operator new and not yet released, headers excluded. Both counters are
// plain integers, so they hold only while one thread allocates.
std::size_t g_in_use = 0;
std::size_t g_peak = 0;
// Using the strictest fundamental alignment as the header size keeps the pointer handed out as
// well aligned as the one malloc returned.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* Allocate(std::size_t n) {
  auto* p = static_cast<unsigned char*>(std::malloc(n + kHeader));
  if (p == nullptr) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(p) = n;
  g_in_use += n;
  if (g_in_use > g_peak) g_peak = g_in_use;
  return p + kHeader;
}

void Release(void* q) {
  // Deleting null is legal and has no header to read, so it must leave before the subtraction.
  if (q == nullptr) return;
  auto* p = static_cast<unsigned char*>(q) - kHeader;
  // The size comes from the header, so the sized and unsized delete forms subtract the same
  // amount.
  g_in_use -= *reinterpret_cast<std::size_t*>(p);
  std::free(p);
}
}  // namespace

// These forms must be replaced together: Release expects the header that Allocate wrote, and
// memory from another allocator has none.
void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace vt::models {

// The page of an instance list, as the list operation reads it.
struct InstancesPage {
  std::optional<std::vector<std::optional<Instance>>> Instances;
  std::int64_t Limit = 0;
  std::optional<Next> NextPage;
  std::int64_t TotalCount = 0;
};
// Declared ahead of its definition so that the traits below can take its address; extern also
// gives the const object external linkage.
extern const RecordSpec kInstancesPageSpec;
template <>
struct RecordTraits<InstancesPage> {
  static constexpr std::string_view kName = "InstancesPage";
  static constexpr const RecordSpec* kSpec = &kInstancesPageSpec;
};
namespace {
// Each row pairs a JSON key with a function returning the member's address as void*. The type
// named in the row must match that member, since the pointer no longer carries it.
constexpr FieldSpec kInstancesPageFields[] = {
    {"instances", kTypeOf<std::optional<std::vector<std::optional<Instance>>>>, Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<InstancesPage*>(r)->Instances; }},
    {"limit", kTypeOf<std::int64_t>, Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<InstancesPage*>(r)->Limit; }},
    {"next", kTypeOf<std::optional<Next>>, Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<InstancesPage*>(r)->NextPage; }},
    {"total_count", kTypeOf<std::int64_t>, Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<InstancesPage*>(r)->TotalCount; }},
};
}  // namespace
constinit const RecordSpec kInstancesPageSpec{"InstancesPage", kInstancesPageFields,
                                              kCreateRecord<InstancesPage>,
                                              kDestroyRecord<InstancesPage>};

namespace {

// A page of `count` instances (count 0: as many as make `min_bytes`).
std::string MakePage(std::size_t count, std::size_t min_bytes, std::size_t* items) {
  std::ifstream in(VT_SOURCE_DIR "/src/models/testdata/records.json");
  std::stringstream text;
  text << in.rdbuf();
  const auto fixture = nlohmann::ordered_json::parse(text.str())["Instance"];
  std::string page =
      R"({"first":{"href":"https://us-south.iaas.quenor.example/v1/instances?limit=50"},"instances":[)";
  std::size_t n = 0;
  // With count 50 the loop adds exactly 50 items. With count 0 it stops once the prefix and items
  // reach min_bytes, so the finished page is somewhat larger.
  while (count > 0 ? n < count : page.size() < min_bytes) {
    auto item = fixture;
    // Starting at 100000000000 keeps the last group at twelve digits: item 7 ends in 100000000007.
    item["id"] = "7a1b2c43-1006-4006-8006-" + std::to_string(100000000000 + n);
    item["name"] = "instance-" + std::to_string(n);
    if (n > 0) page += ',';
    page += vt::json::Dump(item).value();
    ++n;
  }
  page +=
      R"(],"limit":50,"next":{"href":"https://us-south.iaas.quenor.example/v1/instances?start=abc&limit=50"},"total_count":)" +
      std::to_string(n) + "}";
  *items = n;
  return page;
}

void DecodePage(benchmark::State& state, std::size_t count, std::size_t min_bytes) {
  std::size_t items = 0;
  const std::string json = MakePage(count, min_bytes, &items);
  double peak_ratio = 0;
  for (auto _ : state) {
    // The JSON text is already allocated here, so subtracting base leaves it out. Resetting the
    // peak confines it to this iteration.
    const std::size_t base = g_in_use;
    g_peak = base;
    {
      // The inner block destroys the page before the next iteration takes its base; that
      // destruction is timed too.
      auto page = Decode<InstancesPage>(json);
      if (!page || page->Instances->size() != items) state.SkipWithError("decoding failed");
      benchmark::DoNotOptimize(page);
      // A peak 3,000,000 bytes above base for 1,000,000 bytes of JSON gives 3.0. The last
      // iteration's ratio is the one reported.
      peak_ratio = static_cast<double>(g_peak - base) / static_cast<double>(json.size());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(items));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(json.size()));
  state.counters["records"] = static_cast<double>(items);
  state.counters["json_bytes"] = static_cast<double>(json.size());
  state.counters["peak/json"] = peak_ratio;
}

void BM_DecodeInstancesPage50(benchmark::State& state) { DecodePage(state, 50, 0); }
// A count of 0 selects filling by size, here up to 1,048,576 bytes.
void BM_DecodeInstancesPage1MB(benchmark::State& state) { DecodePage(state, 0, 1 << 20); }

BENCHMARK(BM_DecodeInstancesPage50);
BENCHMARK(BM_DecodeInstancesPage1MB);

}  // namespace
}  // namespace vt::models

int main(int argc, char** argv) {
  // Runs before the benchmarks, so its time and allocations stay out of the measured loop.
  vt::models::InitEnumTables();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
