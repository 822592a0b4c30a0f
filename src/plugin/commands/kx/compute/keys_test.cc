/*
 * Drives the key handlers from a parsed command line through to the recorded HTTP requests and the
 * terminal text. A test builds a Harness, scripts replies on its FakeTransport, runs a handler by
 * member pointer and compares exact output and request bodies. Table tests build a new Harness for
 * each case, so requests and text from one case cannot leak into the next. Rejected input is also
 * checked to have sent no request, and a generated input stream checks that the delete prompt
 * stops reading at its limit.
 */
#include "plugin/commands/kx/compute/keys.h"

#include <gtest/gtest.h>

#include "platform/fake_file_system.h"
#include "platform/http/testing/fake_transport.h"
#include "plugin/commands/kx/compute/strings.h"
#include "plugin/commands/kx/test_support.h"
#include "sdk/stratova/terminal/color.h"

namespace vt::plugin::commands::kx::compute {
namespace {

using namespace kx::fakes;  // the handler test doubles, Flags and kUser
using platform::http::testing::FakeTransport;
using platform::http::testing::kTestBaseURL;
using platform::http::testing::QueryOf;
using Method = Result (Keys::*)(const cli::Context&);

struct Harness {
  // input is what the user types at a prompt; by default there is nothing to read.
  explicit Harness(std::string input = "") : term(std::move(input)) {
    // Colour is off so that output can be compared as plain text.
    sdk::stratova::terminal::SetColorOutputForTesting(false);
    InitHeaders();
    keys.SetResourceGroupLookup(KXGroupLookup());
  }
  Result Run(Method method, std::string_view command, std::vector<std::string> args,
             Flags flags = {}) {
    const CommandLine line(command);
    // The parsed context is a temporary that lives until the handler has returned, and line
    // outlives it.
    return (keys.*method)(line.Parse(std::move(args), std::move(flags)));
  }
  Terminal term;
  FakePluginContext ctx = kx::fakes::KXUser();
  platform::FakeFileSystem files;
  FakeTransport wire;
  // Has to stay the last member: members are initialized in declaration order, and this one is
  // built from term, ctx, wire and files.
  Keys keys{term.ui, ctx, client::compute::NewClient(ctx, wire.Client(), std::string(kTestBaseURL)),
            files};
};

TEST(Keys, ShortFingerprintTakesTheSecondPartCutToSixteen) {
  // The third case has exactly sixteen characters after the colon and still gets "..". An empty
  // digest differs from a missing colon: "x:" shows "..", while "" shows "-".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"SHA256:ALY7afIY0ui3BX7DTMPGW2pDYFy6t0iZAfEpMKDo2vY", "ALY7afIY0ui3BX7D.."},
      {"MD5:ab:cd:ef", "ab.."},
      {"x:0123456789abcdef", "0123456789abcdef.."},
      {"x:", ".."},
      {"", "-"},
      {"no-colon-here", "-"},
  };
  for (const auto& [fingerprint, shown] : cases)
    EXPECT_EQ(ShortFingerprint(fingerprint), shown) << fingerprint;
}

TEST(Keys, ListTableOverAllPages) {
  Harness h;
  // Two replies are queued for the same route and served in order. The first links to a next page;
  // the second has no "next", which ends the listing.
  h.wire.On("GET", "/keys", 200,
            R"({"keys":[{"id":"k1","name":"laptop","type":"rsa","length":2048,
                 "fingerprint":"SHA256:ALY7afIY0ui3BX7DTMPGW2pDYFy6t0iZAfEpMKDo2vY",
                 "created_at":"2019-05-02T10:11:12+02:00","resource_group":{"id":"rg-12345678","name":"Default"}}],
                "next":{"href":"https://vpc.test/v1/keys?start=k%202"}})");
  h.wire.On("GET", "/keys", 200, R"({"keys":[{"id":"k2","name":"bare"}]})");
  // List never looks at its arguments, so a surplus one does no harm.
  ASSERT_TRUE(h.Run(&Keys::List, "keys", {"ignored"}));
  ASSERT_EQ(h.wire.Seen().size(), 2u);
  // The token is taken from the link and decoded, "k%202" to "k 2", then encoded again for the
  // query as "k+2".
  EXPECT_EQ(QueryOf(h.wire.Seen()[1]), "start=k+2&version=2019-01-01");
  // Columns are as wide as their widest cell plus three spaces, except the last, which is not
  // padded. The group id rg-12345678 is shortened to "rg-12345-.". The bare key k2 shows what
  // absent fields become: length 0, "-" for fingerprint and group, and "a long while ago" for the
  // date.
  EXPECT_EQ(h.term.out.text, "Listing keys" + std::string(kUser) +
                                 "ID   Name     Type   Length   FingerPrint          Created       "
                                 "                  Resource Group   \n"
                                 "k1   laptop   rsa    2048     ALY7afIY0ui3BX7D..   "
                                 "2019-05-02T10:11:12.000+02:00   Default(rg-12345-.)   \n"
                                 "k2   bare            0        -                    a long while "
                                 "ago                -   \n");
}

TEST(Keys, DetailViewShowsTheWholeKeyOverItsLines) {
  Harness h;
  // The slash in the id must be escaped, or the path would name a different resource.
  h.wire.On("GET", "/keys/a%2Fb", 200,
            R"({"id":"a/b","name":"laptop","type":"rsa","length":2048,"fingerprint":"SHA256:abc",
                "public_key":"ssh-rsa AAAA\nline2","created_at":"2019-05-02T10:11:12+02:00"})");
  ASSERT_TRUE(h.Run(&Keys::Get, "key", {"a/b"}));
  // Values start at column 17, the fourteen characters of "Resource Group" plus three spaces, and
  // the second line of the key is indented to the same column.
  EXPECT_EQ(h.term.out.text, "Getting key a/b" + std::string(kUser) +
                                 "                    \n"
                                 "ID               a/b   \n"
                                 "Name             laptop   \n"
                                 "Type             rsa   \n"
                                 "Length           2048   \n"
                                 "FingerPrint      SHA256:abc   \n"
                                 "Key              ssh-rsa AAAA   \n"
                                 "                 line2   \n"
                                 "Created          2019-05-02T10:11:12.000+02:00   \n"
                                 "Resource Group   -   \n");
}

TEST(Keys, CreateSendsTheKeyTextAndTheChosenGroup) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    Flags flags;
    std::string body, group_label;
  };
  const Case cases[] = {
      {"key as typed, targeted group",
       {"laptop", "ssh-rsa AAAA me"},
       {},
       R"({"name":"laptop","public_key":"ssh-rsa AAAA me","resource_group":{"id":"rg-guid"}})",
       "default"},
      {"file read whole, final line break kept",
       {"laptop", "@/keys/id.pub"},
       {{"resource-group-name", "dev"}},
       R"({"name":"laptop","public_key":"ssh-rsa BBBB \u003cme\u003e \u0026 you\n","resource_group":{"id":"rg-dev"}})",
       "dev"},
      {"empty group id sent empty",
       {"laptop", "k"},
       {{"resource-group-id", ""}},
       R"({"name":"laptop","public_key":"k","resource_group":{}})",
       ""},
  };
  for (const auto& c : cases) {
    Harness h;
    // Present in every case, though only the "@" case reads it.
    h.files.Put("/keys/id.pub", "ssh-rsa BBBB <me> & you\n");
    h.wire.On("POST", "/keys", 201, R"({"id":"k9","name":"laptop"})");
    ASSERT_TRUE(h.Run(&Keys::Create, "key-create", c.args, c.flags)) << c.name << h.term.out.text;
    ASSERT_EQ(h.wire.Seen().size(), 1u) << c.name;
    EXPECT_EQ(h.wire.Seen()[0].body, c.body) << c.name;
    // Only the start is compared, because the detail view of the created key follows.
    EXPECT_TRUE(h.term.out.text.starts_with("Creating key " + c.args[0] + " in resource group " +
                                            c.group_label + std::string(kUser)))
        << c.name << ": " << h.term.out.text;
  }
}

TEST(Keys, BadInputFailsWithItsMessageAndSendsNothing) {
  struct Case {
    Method method;
    std::string command;
    std::vector<std::string> args;
    Flags flags;
    std::string message;
  };
  // The delete case has one argument too many, and the create case with two empty strings has the
  // right count but no content. The last two fail while the resource group is being chosen.
  const Case cases[] = {
      {&Keys::Get, "key", {}, {}, "key id is required"},
      {&Keys::Set, "key-update", {}, {}, "key id is required"},
      {&Keys::Set, "key-update", {"k"}, {}, "key name is required"},
      {&Keys::Set, "key-update", {"k"}, {{"name", ""}}, "key name is required"},
      {&Keys::Delete, "key-delete", {"a", "b"}, {{"force", "true"}}, "key id is required"},
      {&Keys::Create, "key-create", {"only-name"}, {}, "key name and content are required"},
      {&Keys::Create, "key-create", {"", ""}, {}, "key name and content are required"},
      {&Keys::Create,
       "key-create",
       {"n", "@/keys/missing.pub"},
       {},
       "failed reading file @/keys/missing.pub: open /keys/missing.pub: no such file or directory"},
      {&Keys::Create,
       "key-create",
       {"n", "@/keys/binary"},
       {},
       "failed reading file @/keys/binary: not valid UTF-8 text"},
      {&Keys::Create,
       "key-create",
       {"n", "k"},
       {{"resource-group-id", "a"}, {"resource-group-name", "b"}},
       "Only need to specify either '--resource-group-name' or '--resource-group-id'"},
      {&Keys::Create,
       "key-create",
       {"n", "k"},
       {{"resource-group-name", "twice"}},
       "Multiple resource groups found"},
  };
  for (const auto& c : cases) {
    Harness h;
    // The bytes ff and fe never occur in valid UTF-8.
    h.files.Put("/keys/binary", "ssh-rsa \xff\xfe\n");
    const Result result = h.Run(c.method, c.command, c.args, c.flags);
    // Stops the test here on success, since error() may only be read from a failed result.
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(result.error().code, 1);
    // The whole output is compared, which also proves that no progress line was printed before the
    // failure.
    EXPECT_EQ(h.term.out.text, "FAILED\n" + c.message + "\n\n");
    EXPECT_TRUE(h.wire.Seen().empty()) << c.message;
  }
}

TEST(Keys, UpdateAndDeleteNameTheKeyAndFailWithTheServiceText) {
  {
    Harness h;
    h.wire.On("PATCH", "/keys/k1", 200, R"({"id":"k1","name":"new"})");
    ASSERT_TRUE(h.Run(&Keys::Set, "key-update", {"k1"}, {{"name", "new"}, {"json", "true"}}));
    ASSERT_EQ(h.wire.Seen().size(), 1u);
    // Only the name is sent; the key id travels in the path.
    EXPECT_EQ(h.wire.Seen()[0].body, R"({"name":"new"})");
    // With --json the output is the JSON alone, without a progress line. The reply had no creation
    // time, so the zero time appears, while other absent fields are left out.
    EXPECT_EQ(h.term.out.text,
              "{\n    \"created_at\": \"0001-01-01T00:00:00.000Z\",\n    \"id\": \"k1\",\n    "
              "\"name\": \"new\"\n}");
  }
  {
    Harness h("y\n");
    // An unescaped "?" would start the query and cut the id to "k".
    h.wire.On("DELETE", "/keys/k%3F1", 204);
    ASSERT_TRUE(h.Run(&Keys::Delete, "key-delete", {"k?1"}));
    EXPECT_EQ(h.term.out.text,
              "This will delete key k?1 and cannot be undone. Continue?> y\n"
              "Deleting key k?1" +
                  std::string(kUser) + "OK\nKey k?1 is deleted.\n");
  }
  {
    Harness h;
    h.wire.On("GET", "/keys", 500, R"({"errors":[{"message":"down","more_info":"https://docs"}]})");
    const Result result = h.Run(&Keys::List, "keys", {});
    ASSERT_FALSE(result);
    // The fixed headline goes to the error stream, while the service's own text, with its
    // more_info link appended, goes to the normal output.
    EXPECT_EQ(h.term.err.text, "FAILED\nFailed to list SSH keys.\n\n");
    EXPECT_EQ(h.term.out.text, "Listing keys" + std::string(kUser) +
                                   "FAILED\ndown For more details, refer to https://docs\n\n\n");
  }
}

// `count` bytes of `fill`, then `tail`, then the end of input, made as
// they are read; counts what was taken.
class GeneratedInput final : public sdk::stratova::terminal::Input {
 public:
  GeneratedInput(char fill, size_t count, std::string tail)
      : fill_(fill), count_(count), tail_(std::move(tail)) {}
  platform::Result<size_t> Read(char* buf, size_t size) override {
    size_t n = 0;
    // taken keeps the position across calls, so a later Read continues where the last one stopped.
    // With a count of 100000, byte 100000 is tail_[0].
    for (; n < size && taken < count_ + tail_.size(); ++n, ++taken)
      buf[n] = taken < count_ ? fill_ : tail_[taken - count_];
    // Once fill and tail are used up this is 0, the end of the input.
    return n;
  }
  bool IsTerminal() override { return false; }
  platform::Result<std::optional<std::string>> ReadHiddenLine() override {
    return std::unexpected(platform::Error{0, "not asked"});
  }
  // Public so that a test can check how far the reader went.
  size_t taken = 0;

 private:
  char fill_;
  size_t count_;
  std::string tail_;
};

TEST(Keys, DeleteAskedWithoutALineWithinTheBoundDeletesNothing) {
  struct Case {
    const char* name;
    char fill;
    size_t count;
    std::string tail;
  };
  // The first input is 64 MiB, far beyond the limit yet finite, so the test would still end if the
  // limit failed. The second hides a real "y" behind 100000 blanks, which must not count as
  // consent.
  const Case cases[] = {
      {"zeros with no end in sight (</dev/zero)", '\0', size_t{64} << 20, ""},
      {"a yes after a long run of blanks", ' ', 100000, "y\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    // A reply is ready, so a delete sent by mistake would succeed and show up in Seen().
    h.wire.On("DELETE", "/keys/k1", 204);
    GeneratedInput in(c.fill, c.count, c.tail);
    // Replaces the Harness's empty input, and must happen before Run reads the answer.
    h.term.ui.In = &in;
    const Result result = h.Run(&Keys::Delete, "key-delete", {"k1"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message,
              "Could not read from input: the line is longer than 4096 bytes");
    EXPECT_TRUE(h.wire.Seen().empty()) << "nothing is deleted";
    // Allows two bytes beyond the 4096 named in the message.
    EXPECT_LE(in.taken, 4098u) << "the input is read no further than the bound";
  }
}

}  // namespace
}  // namespace vt::plugin::commands::kx::compute
