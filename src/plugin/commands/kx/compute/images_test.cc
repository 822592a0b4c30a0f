/*
 * Tests the image list and detail commands against a fake compute client whose callbacks script
 * each reply. A Harness ties a captured terminal, a fake context and that client to one Images
 * object; a test sets a callback, runs a parsed command line and compares the printed text
 * exactly. The callbacks also record what the command asked for, so paging tokens and ids are
 * checked along with the output. Loops build a new Harness for each case, which keeps output from
 * one case out of the next.
 */
#include "plugin/commands/kx/compute/images.h"

#include <gtest/gtest.h>

#include "plugin/commands/kx/compute/fake_compute_client.h"
#include "plugin/commands/kx/compute/strings.h"
#include "plugin/commands/kx/test_support.h"
#include "sdk/stratova/terminal/color.h"

namespace vt::plugin::commands::kx::compute {
namespace {

using fakes::FakeComputeClient;
using kx::fakes::CommandLine;
using kx::fakes::FakePluginContext;
using kx::fakes::Terminal;
namespace cc = client::compute;

// A failed decode is recorded along with its JSON but doesn't end the test, because the caller
// still needs a T: it gets a default one and goes on.
template <class T>
T FromJSON(std::string_view json) {
  auto v = models::Decode<T>(json);
  EXPECT_TRUE(v.has_value()) << json;
  return v ? std::move(*v) : T{};
}

struct Harness {
  Harness() {
    // Colour codes would break the exact text comparisons, and the headers have to be set up
    // before a command looks up its labels.
    sdk::stratova::terminal::SetColorOutputForTesting(false);
    InitHeaders();
  }
  Terminal term;
  FakePluginContext ctx = kx::fakes::KXUser();
  // The pointer is borrowed: images owns the fake through the unique_ptr below, so it must not be
  // deleted here. It is declared before images because that initialiser reads it, as it does term
  // and ctx.
  FakeComputeClient* fake = new FakeComputeClient;
  Images images{term.ui, ctx, std::unique_ptr<cc::ComputeClient>(fake)};
};

cc::GetImagesOK ImagePage(std::string_view json) {
  cc::GetImagesOK ok;
  ok.Payload = FromJSON<cc::GetImagesOKBody>(json);
  return ok;
}

constexpr std::string_view kListProgress =
    "Listing images under account my-account as user user@example.com...\n";

TEST(Images, ListFollowsPagesAndPrintsOneRowPerImage) {
  Harness r;
  std::vector<std::optional<std::string>> starts;
  r.fake->OnGetImages =
      [&](cc::GetImagesParams& p) -> std::expected<cc::GetImagesOK, client::Error> {
    starts.push_back(p.Start);
    EXPECT_FALSE(p.Limit || p.Visibility || p.ResourceGroupID) << "only the start token is sent";
    // An unset Start selects page one, whose link escapes the token as p%2F2. The second request
    // must bring it back decoded as p/2, the third brings p3, and the third reply's link has no
    // start value, so no fourth request follows.
    if (!p.Start) {
      return ImagePage(
          R"({"images":[{"id":"i1","name":"ubuntu","format":"qcow2","architecture":"amd64",
        "operating_system":{"name":"ubuntu-18","version":"18.04"},"status":"available","visibility":"public"}],
        "next":{"href":"https://x/v1/images?limit=1&start=p%2F2"}})");
    }
    if (*p.Start == "p/2") {
      return ImagePage(R"({"images":[{"id":"i2","name":"bare","operating_system":{"name":"centos"},
        "status":"pending"}],"next":{"href":"https://x/v1/images?start=p3"}})");
    }
    return ImagePage(
        R"({"images":[{"id":"i3","name":"noos","architecture":"s390x"}],"next":{"href":"https://x/v1/images"}})");
  };
  // List takes no argument of its own, and a stray one doesn't make it fail.
  ASSERT_TRUE(r.images.List(CommandLine("images").Parse({"ignored"})));
  EXPECT_EQ(starts, (std::vector<std::optional<std::string>>{std::nullopt, "p/2", "p3"}));
  // Columns are as wide as their widest cell plus three spaces. The absent format shows a dash but
  // the absent architecture of i2 stays blank, and a missing creation date reads "a long while
  // ago".
  EXPECT_EQ(
      r.term.out.text,
      std::string(kListProgress) +
          "ID   Name     Format   OS                  Arch    Created            Status      "
          "Visibility   \n"
          "i1   ubuntu   qcow2    ubuntu-18 (18.04)   amd64   a long while ago   available   "
          "public   \n"
          "i2   bare     -        centos ()                   a long while ago   pending        \n"
          "i3   noos     -        -                   s390x   a long while ago                  "
          "\n");
  EXPECT_EQ(r.term.err.text, "");
}

TEST(Images, ListWritesCollectedArrayAsJSONAlone) {
  struct Case {
    std::string page;
    std::string json;
  };
  // An empty list and a reply without the images key both print [], and no progress line may
  // precede the JSON.
  const Case cases[] = {
      {R"({"images":[]})", "[]"},
      {R"({})", "[]"},
      {R"({"images":[{"id":"i1","name":"a"}]})",
       "[\n    {\n        \"created_at\": \"0001-01-01T00:00:00.000Z\",\n        \"id\": \"i1\",\n "
       "       \"name\": \"a\"\n    }\n]"},
  };
  for (const auto& c : cases) {
    Harness r;
    r.fake->OnGetImages =
        [&](cc::GetImagesParams&) -> std::expected<cc::GetImagesOK, client::Error> {
      return ImagePage(c.page);
    };
    ASSERT_TRUE(r.images.List(CommandLine("images").Parse({}, {{"json", "true"}})));
    EXPECT_EQ(r.term.out.text, c.json) << c.page;
  }
}

TEST(Images, FailedPagePrintsNothingCollected) {
  Harness r;
  r.fake->OnGetImages =
      [&](cc::GetImagesParams& p) -> std::expected<cc::GetImagesOK, client::Error> {
    // Page one succeeds and page two fails, so i1 has already been fetched when the error arrives;
    // its row must still not be printed.
    if (!p.Start)
      return ImagePage(
          R"({"images":[{"id":"i1","name":"a"}],"next":{"href":"https://x/?start=2"}})");
    return std::unexpected(client::Error(client::ErrorKind::kAPI, "Internal error\n"));
  };
  auto result = r.images.List(CommandLine("images").Parse({}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, 1);
  // The service text goes to standard output and the summary to the error stream. The text brings
  // its own line break, which is why three end the output.
  EXPECT_EQ(r.term.out.text, std::string(kListProgress) + "FAILED\nInternal error\n\n\n");
  EXPECT_EQ(r.term.err.text, "FAILED\nFailed to list images.\n\n");
}

TEST(Images, GetShowsDetailRowsForPresentAndMissingSubRecords) {
  struct Case {
    std::string image;
    std::string view;
  };
  // The second record has no format, so that row is gone, while its missing OS and file keep their
  // rows with dashes. Plain empty strings such as the status leave a blank cell.
  const Case cases[] = {
      {R"({"id":"i1","name":"ubuntu","format":"qcow2","architecture":"amd64",
          "operating_system":{"name":"ubuntu-18","vendor":"Canonical","version":"18.04"},
          "created_at":"2019-03-05T10:20:30+02:00","status":"available","visibility":"public",
          "file":{"href":"https://f/1","checksum":"abc"}})",
       "                   \n"
       "ID              i1   \n"
       "Name            ubuntu   \n"
       "Format          qcow2   \n"
       "Arch            amd64   \n"
       "OS              ubuntu-18   \n"
       "OS Vendor       Canonical   \n"
       "OS Version      18.04   \n"
       "Created         2019-03-05T10:20:30.000+02:00   \n"
       "Status          available   \n"
       "Visibility      public   \n"
       "File            https://f/1   \n"
       "File Checksum   abc   \n"},
      {R"({"id":"i2","name":"bare"})",
       "                   \n"
       "ID              i2   \n"
       "Name            bare   \n"
       "Arch               \n"
       "OS              -   \n"
       "OS Vendor       -   \n"
       "OS Version      -   \n"
       "Created         a long while ago   \n"
       "Status             \n"
       "Visibility         \n"
       "File            -   \n"
       "File Checksum   -   \n"},
  };
  for (const auto& c : cases) {
    Harness r;
    std::string asked;
    r.fake->OnGetImagesID =
        [&](cc::GetImagesIDParams& p) -> std::expected<cc::GetImagesIDOK, client::Error> {
      asked = p.ID;
      cc::GetImagesIDOK ok;
      ok.Payload = FromJSON<models::Image>(c.image);
      return ok;
    };
    // The slash in the id must reach the client as typed; Get does no escaping itself.
    ASSERT_TRUE(r.images.Get(CommandLine("image").Parse({"my/image"})));
    EXPECT_EQ(asked, "my/image");
    EXPECT_EQ(
        r.term.out.text,
        "Getting image my/image under account my-account as user user@example.com...\n" + c.view);
  }
}

TEST(Images, GetNeedsExactlyOneArgumentAndSendsNothingOtherwise) {
  // Too few and too many arguments are refused alike. The message appears as plain text even
  // though JSON was asked for.
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
    Harness r;
    auto result = r.images.Get(CommandLine("image").Parse(args, {{"json", "true"}}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, 1);
    // The text has already gone to the terminal, so the error carries the exit code and an empty
    // message.
    EXPECT_EQ(result.error().message, "");
    EXPECT_EQ(r.term.out.text, "FAILED\nimage id is required\n\n");
    EXPECT_TRUE(r.fake->calls.empty());
  }
}

}  // namespace
}  // namespace vt::plugin::commands::kx::compute
