/*
 * Decodes API error bodies and compares the text built from them, one line per non-null item. The
 * cases cover a missing list, an empty one, and items with or without a message or link.
 */
#include "models/quorlerror.h"

#include <gtest/gtest.h>

namespace vt::models {
namespace {

TEST(Quorlerror, ErrorTextIsOneLinePerItem) {
  struct Case {
    const char* body;
    const char* text;
  };
  const Case cases[] = {
      {"{}", ""},
      {R"({"errors":[]})", ""},
      {R"({"errors":[{"message":"A"}]})", "A\n"},
      {R"({"errors":[{"message":"B","more_info":"https://l"}]})",
       "B For more details, refer to https://l\n"},
      {R"({"errors":[{"more_info":"https://l"}]})", " For more details, refer to https://l\n"},
      {R"({"errors":[{"message":"A"},{"message":"B","more_info":"L"}]})",
       "A\nB For more details, refer to L\n"},
      {R"({"errors":[{"code":"bad_thing","message":"A","target":{"name":"n","type":"field"}}],"trace":"t"})",
       "A\n"},
      // A null item says nothing and adds no line; an item without a message
      // still ends its line.
      {R"({"errors":[null,{"message":"A"},null]})", "A\n"},
      {R"({"errors":[{"code":"x"},{"message":"B"}]})", "\nB\n"},
  };
  for (const auto& c : cases) {
    auto rec = Decode<Quorlerror>(c.body);
    // Stops the test on a failed decode, since the next line dereferences the result.
    ASSERT_TRUE(rec) << c.body;
    EXPECT_EQ(rec->Error(), c.text) << c.body;
  }
  // A record that was never decoded reads like "{}".
  EXPECT_EQ(Quorlerror{}.Error(), "");
}

}  // namespace
}  // namespace vt::models
