/*
 * Checks the region and zone list pages without any request: JSON text is decoded into a page,
 * validated, and the failures are reduced to a list of names. Encoding is checked separately for
 * absent and empty lists.
 */
#include "client/geography/geography_client.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "models/start_up.h"

namespace vt::client::geography {
namespace {

// Descends through composite errors and keeps the leaf names in order.
void Names(const vt::models::ValidationError& e, std::vector<std::string>& out) {
  if (!e.IsComposite()) {
    out.push_back(e.Name());
    return;
  }
  for (const auto& inner : e.Errors()) Names(inner, out);
}

template <class R>
std::vector<std::string> FailureNames(std::string_view json) {
  // Decodes before validating. A decoding failure is reported with its JSON, since callers run
  // this before any row trace is set.
  R page;
  EXPECT_TRUE(page.UnmarshalBinary(json)) << json;
  std::vector<std::string> out;
  if (auto r = page.Validate(); !r) Names(r.error(), out);
  return out;
}

TEST(GeographyListPages, RequireTheirListAndCheckEachItem) {
  // Has to come before the rows, because building the array already runs the validations.
  vt::models::InitEnumTables();
  const std::string region = R"({"endpoint":"e","href":"https://h/r","name":"r1","status":"%s"})";
  const auto with_status = [&](const std::string& status) {
    std::string s = region;
    // Works on a copy, so the template keeps its two-character mark for the next status.
    s.replace(s.find("%s"), 2, status);
    return s;
  };
  struct Row {
    const char* what;
    std::vector<std::string> got;
    std::vector<std::string> want;
  };
  // "impaired" is refused for a region and accepted for a zone, so the two records have separate
  // rules for the same key.
  const Row rows[] = {
      {"no region list", FailureNames<GetRegionsOKBody>("{}"), {"getRegionsOK.regions"}},
      {"a null region list",
       FailureNames<GetRegionsOKBody>(R"({"regions":null})"),
       {"getRegionsOK.regions"}},
      {"an empty region list", FailureNames<GetRegionsOKBody>(R"({"regions":[]})"), {}},
      {"a null item is skipped",
       FailureNames<GetRegionsOKBody>("{\"regions\":[null," + with_status("available") + "]}"),
       {}},
      {"a region may not be impaired",
       FailureNames<GetRegionsOKBody>("{\"regions\":[" + with_status("impaired") + "]}"),
       {"status"}},
      {"no zone list",
       FailureNames<GetRegionsRegionNameZonesOKBody>("{}"),
       {"getRegionsRegionNameZonesOK.zones"}},
      {"a zone may be impaired",
       FailureNames<GetRegionsRegionNameZonesOKBody>(
           R"({"zones":[{"name":"z1","status":"impaired"}]})"),
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.got, row.want);
  }
}

// A list that was never set is written as null, while a present empty one is written as [].
TEST(GeographyListPages, WriteAnAbsentListAsNull) {
  EXPECT_EQ(GetRegionsOKBody{}.MarshalBinary().value(), R"({"regions":null})");
  GetRegionsRegionNameZonesOKBody zones;
  zones.Zones.emplace();
  EXPECT_EQ(zones.MarshalBinary().value(), R"({"zones":[]})");
}

}  // namespace
}  // namespace vt::client::geography
