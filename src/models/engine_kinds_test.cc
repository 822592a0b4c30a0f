// The engine's value kinds that only operation bodies and pages use: any
// JSON value kept raw, maps, numbers, optional scalars written when present.

#include <gtest/gtest.h>

#include <map>

#include "models/record.h"

namespace vt::models {

struct Probe {
  std::optional<RawJSON> Any;
  std::optional<std::map<std::string, std::int64_t>> Counts;
  double Ratio = 0;
  std::optional<double> Maybe;
  std::optional<bool> Flag;
  std::optional<std::int32_t> Limit;
  std::optional<std::string> Start;
};
extern const RecordSpec kProbeSpec;
template <>
struct RecordTraits<Probe> {
  static constexpr std::string_view kName = "Probe";
  static constexpr const RecordSpec* kSpec = &kProbeSpec;
};

namespace {
constexpr FieldSpec kProbeFields[] = {
    {"any", kTypeOf<std::optional<RawJSON>>, Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<Probe*>(r)->Any; }},
    {"counts", kTypeOf<std::optional<std::map<std::string, std::int64_t>>>, Emit::kAlways,
     [](void* r) -> void* { return &static_cast<Probe*>(r)->Counts; }},
    {"ratio", kTypeOf<double>, Emit::kOmitEmpty,
     [](void* r) -> void* { return &static_cast<Probe*>(r)->Ratio; }},
    {"maybe", kTypeOf<std::optional<double>>, Emit::kWhenPresent,
     [](void* r) -> void* { return &static_cast<Probe*>(r)->Maybe; }},
    {"flag", kTypeOf<std::optional<bool>>, Emit::kWhenPresent,
     [](void* r) -> void* { return &static_cast<Probe*>(r)->Flag; }},
    {"limit", kTypeOf<std::optional<std::int32_t>>, Emit::kWhenPresent,
     [](void* r) -> void* { return &static_cast<Probe*>(r)->Limit; }},
    {"start", kTypeOf<std::optional<std::string>>, Emit::kWhenPresent,
     [](void* r) -> void* { return &static_cast<Probe*>(r)->Start; }},
};
}  // namespace
constinit const RecordSpec kProbeSpec{"Probe", kProbeFields, kCreateRecord<Probe>,
                                      kDestroyRecord<Probe>};

namespace {

TEST(RecordEngine, RawMapNumberAndWhenPresentValues) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"{}", R"({"counts":null})"},
      {R"({"any":null,"counts":{}})", R"({"counts":{}})"},
      {R"({"any":"t<"})", R"({"any":"t\u003c","counts":null})"},
      {R"({"any":1.50})", R"({"any":1.50,"counts":null})"},
      {R"({"any":[1,{"a":[true,null,"x"]},-7,18446744073709551615]})",
       R"({"any":[1,{"a":[true,null,"x"]},-7,18446744073709551615],"counts":null})"},
      {R"({"any":{},"counts":{"b":2,"a":1}})", R"({"any":{},"counts":{"a":1,"b":2}})"},
      {R"({"ratio":2,"maybe":0,"flag":false,"limit":0,"start":""})",
       R"({"counts":null,"ratio":2,"maybe":0,"flag":false,"limit":0,"start":""})"},
      {R"({"ratio":1e300,"maybe":-0.25})", R"({"counts":null,"ratio":1e+300,"maybe":-0.25})"},
      {R"({"counts":{"a":1.5}})", nullptr},
      {R"({"counts":[]})", nullptr},
      {R"({"limit":2147483648})", nullptr},
      {R"({"ratio":"1"})", nullptr},
      {R"({"ratio":1e400})", nullptr},
  };
  for (const auto& c : cases) {
    auto probe = Decode<Probe>(c.in);
    if (c.out == nullptr) {
      EXPECT_FALSE(probe) << c.in;
      continue;
    }
    ASSERT_TRUE(probe) << c.in << ": " << probe.error().message;
    EXPECT_EQ(Encode(*probe).value(), c.out) << c.in;
  }
  Probe p;
  p.Ratio = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(Encode(p));
}

}  // namespace
}  // namespace vt::models
