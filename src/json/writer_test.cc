/*
 * Checks the JSON text the writer produces against literal expected strings, from single strings
 * and doubles up to whole documents. The quoting tests go through Quote, the layout test drives
 * Writer by hand, and the dump tests parse a text first and write it back. Escapes, number forms
 * and separators are thus checked alone before documents combine them.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include <limits>

namespace vt::json {
namespace {

TEST(JsonQuote, EscapesAsTheWireFormWants) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\b\f", R"("\u0008\u000c")"},
      {"<a href='x'>&</a>", R"("\u003ca href='x'\u003e\u0026\u003c/a\u003e")"},
      {"\xe2\x80\xa8|\xe2\x80\xa9", R"("\u2028|\u2029")"},
      {"\xc2\x80|\xc2\x9b[32;1m|\xc2\x9f|\xc2\xa0", "\"\\u0080|\\u009b[32;1m|\\u009f|\xc2\xa0\""},
      {"\xe2\x80\xaa\xe2\x80\xae|\xe2\x81\xa6\xe2\x81\xa9|\xe2\x80\xa9\xe2\x80\xaf",
       R"("\u202a\u202e|\u2066\u2069|\u2029)"
       "\xe2\x80\xaf\""},
      {"caf\xc3\xa9 \xe6\x97\xa5\xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe6\x97\xa5\xf0\x9f\x98\x80\""},
      {"\x7f", "\"\x7f\""},
      {"a\xffz", R"("a\ufffdz")"},
      {"\xc3", R"("\ufffd")"},                                // truncated sequence
      {"\xc0\xaf", R"("\ufffd\ufffd")"},                      // overlong form
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},            // surrogate
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // past U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.want;
}

// Plain bytes are copied in blocks: a byte that needs escaping, or a
// character that needs a look, is found wherever it falls in one and
// whatever surrounds it, up to the last byte.
TEST(JsonQuote, FindsEveryEscapeAtAnyOffset) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case middles[] = {
      {"", ""},
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"\n", "\\n"},
      {std::string(1, '\0'), "\\u0000"},
      {"\x1f", "\\u001f"},
      {"<", "\\u003c"},
      {">", "\\u003e"},
      {"&", "\\u0026"},
      {"\x7f", "\x7f"},
      {"\xc3\xa9", "\xc3\xa9"},
      {"\xe2\x80\xa8", "\\u2028"},
      {"\xff", "\\ufffd"},
  };
  // With the one-byte filler the middle starts at each offset from 0 to 17, which crosses both the
  // eight- and the sixteen-byte steps of the scan.
  for (std::size_t k = 0; k <= 17; ++k) {
    // The two-byte filler stops the plain run at each character, so the middle is met just after a
    // restart of the scan.
    for (const std::string filler : {"a", "\xc3\xa9"}) {
      std::string before;
      for (std::size_t i = 0; i < k; ++i) before += filler;
      const std::string after(17 - k, 'b');
      for (const auto& m : middles) {
        EXPECT_EQ(Quote(before + m.in + after), "\"" + before + m.want + after + "\"")
            << k << " " << m.want;
        // Without the tail the middle ends the string, which tests the scan's padded last bytes.
        EXPECT_EQ(Quote(before + m.in), "\"" + before + m.want + "\"") << k << " " << m.want;
      }
    }
  }
}

TEST(JsonFormatDouble, ShortestRoundTripForms) {
  struct Case {
    double in;
    const char* want;
  };
  // 1e20 and 1e21, like 1e-6 and 1e-7, stand on either side of a switch between plain and exponent
  // form. The longest row, 1.7976931348623157e308, is the largest double and 5e-324 the smallest
  // above zero.
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {3.0, "3"},
      {0.1, "0.1"},
      {-3.7, "-3.7"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {123456789.125, "123456789.125"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {18446744073709551616.0, "18446744073709552000"},
      {-2.5e-5, "-0.000025"},
      {1.234e25, "1.234e+25"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDouble(c.in), c.want) << c.want;
  EXPECT_FALSE(FormatDouble(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(FormatDouble(std::numeric_limits<double>::infinity()));
}

TEST(JsonWriter, CompactAndIndentedLayouts) {
  // Both writers get the same calls, so their texts may differ only in layout. The last number is
  // the largest uint64_t, out of reach for Int.
  auto build = [](Writer& w) {
    w.BeginObject().Key("a").Int(1).Key("b").BeginArray().String("x").Bool(true).Null().EndArray();
    w.Key("empty").BeginObject().EndObject().Key("none").BeginArray().EndArray();
    w.Key("n").Uint(18446744073709551615ULL).EndObject();
  };
  Writer compact;
  build(compact);
  EXPECT_EQ(compact.str(),
            R"({"a":1,"b":["x",true,null],"empty":{},"none":[],"n":18446744073709551615})");
  Writer indented(2);
  build(indented);
  EXPECT_EQ(indented.str(),
            "{\n  \"a\": 1,\n  \"b\": [\n    \"x\",\n    true,\n    null\n  ],\n"
            "  \"empty\": {},\n  \"none\": [],\n  \"n\": 18446744073709551615\n}");
}

TEST(JsonDump, SortsKeysAndKeepsOurEscapes) {
  auto doc = nlohmann::ordered_json::parse(R"({"b":{"z":1,"a":[2.5,1e-7]},"a":"<&>","c":null})");
  EXPECT_EQ(Dump(doc), R"({"b":{"z":1,"a":[2.5,1e-7]},"a":"\u003c\u0026\u003e","c":null})");
  // Sorting reaches the nested object too, where a now precedes z, while the array keeps its
  // order.
  EXPECT_EQ(Dump(doc, 0, true),
            R"({"a":"\u003c\u0026\u003e","b":{"a":[2.5,1e-7],"z":1},"c":null})");
  // Built directly, since JSON text has no way to spell infinity.
  EXPECT_FALSE(Dump(nlohmann::ordered_json(std::numeric_limits<double>::infinity())));
}

TEST(JsonDump, DeepDocumentsNeedNoCallStack) {
  // Far deeper than a call stack of frames per level would hold.
  const size_t depth = 200000;
  const std::string text = std::string(depth, '[') + "1" + std::string(depth, ']');
  const auto doc = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(Dump(doc), text);
  // Here b comes before the nested a at each level, so sorting puts the nested object first and b
  // has to be written after it closes. The walk must therefore come back to each of the 100000
  // frames.
  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += R"({"b":1,"a":)";
  objects += "null" + std::string(100000, '}');
  // Sorting only swaps members, so the length must stay the same even though the text differs.
  EXPECT_EQ(Dump(nlohmann::ordered_json::parse(objects), 0, true).value().size(), objects.size());
  // Empty containers stay closed up even when indented, yet each still takes a line of its own.
  EXPECT_EQ(Dump(nlohmann::ordered_json::parse(R"({"a":[[],{}]})"), 1),
            "{\n \"a\": [\n  [],\n  {}\n ]\n}");
}

}  // namespace
}  // namespace vt::json
