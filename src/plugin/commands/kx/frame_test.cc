/*
 * Checks the helpers the command handlers share: the paging loop and its guess at the next
 * request, number parsing, the delete question, file arguments, and the printing of progress,
 * failures, tables and detail views. Paging and parsing are called as free functions; the rest
 * goes through Steps, built on a fake terminal and a fake plugin context, and the captured output
 * is compared as text. Colour output is a setting shared by the tests, so each test that compares
 * printed text sets it first, and the two that turn it on turn it off again at the end.
 */
#include "plugin/commands/kx/frame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/fake_file_system.h"
#include "plugin/commands/kx/test_support.h"
#include "sdk/stratova/terminal/color.h"

namespace vt::plugin::commands::kx {
namespace {

using fakes::CommandLine;
using fakes::FakePluginContext;
using fakes::Terminal;

// The steps are protected: handlers reach them through derivation.
class Steps : public Frame {
 public:
  using Frame::ChooseResourceGroup;
  using Frame::ConfirmDelete;
  using Frame::DetailView;
  using Frame::Entity;
  using Frame::FileArgument;
  using Frame::Frame;
  using Frame::ListTable;
  using Frame::Progress;
  using Frame::ProgressAlways;
  using Frame::ServiceFailure;
};

// Each case plays the service as a map from start token to answer. The loop must ask with an empty
// token first, then with each page's next token, until that is empty, a page fails or a token
// comes round again. Items gathered before a failure are not returned.
TEST(PagingLoop, FollowsTokensAndStopsOnFailureOrRepeatedToken) {
  struct Case {
    const char* name;
    // Per start token: the items and the next token, or the error.
    std::map<std::string, std::expected<Page<int>, std::string>> pages;
    // Compared in full, so a request too many after the last page or after a failure shows up as
    // well as a wrong order.
    std::vector<std::string> want_tokens;
    std::expected<std::vector<int>, std::string> want;
  };
  auto page = [](std::vector<int> items, std::string next) {
    Page<int> p;
    for (int i : items) p.items.emplace_back(i);
    p.next = std::move(next);
    return std::expected<Page<int>, std::string>(std::move(p));
  };
  auto fail = [](std::string text) {
    return std::expected<Page<int>, std::string>(std::unexpected(text));
  };
  // In the cycle case the requests are "", "a" and "b"; the third page names "a", which was
  // already asked for, so the loop ends with the error for "a" and no fourth request. Comparing a
  // token only with the one just before it would catch the page that names itself but not this
  // cycle.
  const Case cases[] = {
      {"single empty page", {{"", page({}, "")}}, {""}, std::vector<int>{}},
      {"three pages in order",
       {{"", page({1, 2}, "t2")}, {"t2", page({3}, "t3")}, {"t3", page({4, 5}, "")}},
       {"", "t2", "t3"},
       std::vector<int>{1, 2, 3, 4, 5}},
      {"failure on the third page keeps nothing",
       {{"", page({1}, "a")}, {"a", page({2}, "b")}, {"b", fail("boom")}},
       {"", "a", "b"},
       std::unexpected("boom")},
      {"a page that names itself again",
       {{"", page({1}, "a")}, {"a", page({2}, "a")}},
       {"", "a"},
       std::unexpected(RepeatedPageTokenError("a"))},
      {"a cycle over two pages",
       {{"", page({1}, "a")}, {"a", page({2}, "b")}, {"b", page({3}, "a")}},
       {"", "a", "b"},
       std::unexpected(RepeatedPageTokenError("a"))},
  };
  for (const auto& c : cases) {
    std::vector<std::string> tokens;
    auto got =
        CollectPages<int>([&](const std::string& token) -> std::expected<Page<int>, std::string> {
          tokens.push_back(token);
          auto it = c.pages.find(token);
          if (it == c.pages.end()) return std::unexpected("unexpected token " + token);
          return it->second;
        });
    EXPECT_EQ(tokens, c.want_tokens) << c.name;
    // This has to stop the test: error() and *got below are valid only when both sides hold the
    // same kind of result.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (!got) {
      EXPECT_EQ(got.error(), c.want.error()) << c.name;
      continue;
    }
    std::vector<int> items;
    for (const auto& i : *got) items.push_back(*i);
    EXPECT_EQ(items, *c.want) << c.name;
  }
}

TEST(PagingLoop, GuessesTheNextPageRequestFromTheTopLevelNextLink) {
  struct Case {
    const char* name;
    const char* method;
    const char* url;
    int status;
    std::string body;
    std::optional<std::string> want_url;
  };
  // The link carries a limit as well as a start token. No expected URL gains limit=50, because
  // only the token is taken from the link.
  const std::string next = R"("next":{"href":"https://vpc.test/v1/instances?limit=50&start=t2"})";
  const Case cases[] = {
      {"the first page gains its start token in name order", "GET",
       "https://vpc.test/v1/instances?version=2019-01-01", 200, R"({"limit":50,)" + next + "}",
       "https://vpc.test/v1/instances?start=t2&version=2019-01-01"},
      {"a later page has its token replaced, the other values kept", "GET",
       "https://vpc.test/v1/instances?limit=5&start=t1&version=v", 200,
       R"({"instances":[{"id":"a"}],)" + next + "}",
       "https://vpc.test/v1/instances?limit=5&start=t2&version=v"},
      {"the token is decoded from the link and encoded for the query", "GET",
       "https://vpc.test/v1/keys?version=v", 200,
       R"({"next":{"first":1,"href":"https://vpc.test/v1/keys?start=a%2Fb+c\u0026x=1"}})",
       "https://vpc.test/v1/keys?start=a%2Fb+c&version=v"},
      {"a link inside an item is not the page's", "GET", "https://vpc.test/v1/instances?version=v",
       200, R"({"instances":[{"next":{"href":"https://vpc.test/v1/instances?start=inner"}}]})",
       std::nullopt},
      {"nor is an href nested deeper in next", "GET", "https://vpc.test/v1/instances?version=v",
       200, R"({"next":{"more":{"href":"https://vpc.test/v1/instances?start=deep"}}})",
       std::nullopt},
      {"the last page", "GET", "https://vpc.test/v1/instances?version=v", 200,
       R"({"first":{"href":"https://vpc.test/v1/instances?start=t0"},"limit":50})", std::nullopt},
      {"a link without a start token", "GET", "https://vpc.test/v1/instances?version=v", 200,
       R"({"next":{"href":"https://vpc.test/v1/instances?limit=5"}})", std::nullopt},
      {"an error answer", "GET", "https://vpc.test/v1/instances?version=v", 503,
       R"({"limit":50,)" + next + "}", std::nullopt},
      {"not a listing", "POST", "https://vpc.test/v1/instances?version=v", 200,
       R"({"limit":50,)" + next + "}", std::nullopt},
  };
  for (const auto& c : cases) {
    platform::http::Request sent;
    sent.method = c.method;
    sent.url = c.url;
    // Set so that a guess that loses them fails the comparison below.
    sent.headers = {{"Authorization", "Bearer t"}, {"Accept", "application/json"}};
    sent.options.total_timeout = std::chrono::seconds(60);
    platform::http::Response got;
    got.status = c.status;
    got.body = c.body;
    const auto guess = NextPageRequest(sent, got);
    ASSERT_EQ(guess.has_value(), c.want_url.has_value()) << c.name;
    if (!guess) continue;
    EXPECT_EQ(guess->url, *c.want_url) << c.name;
    platform::http::Request same = sent;
    same.url = guess->url;
    EXPECT_TRUE(*guess == same) << c.name << ": only the URL may differ";
  }
}

// The whole text must be a number with at most one sign. A value one past either end of int64_t
// gives nullopt instead of wrapping, and leading zeros do not mean octal: "007" is 7.
TEST(ParseDecimal, TakesSignedDecimalOnly) {
  const std::pair<const char*, std::optional<int64_t>> cases[] = {
      {"1000", 1000},
      {"+5", 5},
      {"-12", -12},
      {"0", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"1000Mbps", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {" 10", std::nullopt},
      {"0x10", std::nullopt},
      {"1_000", std::nullopt},
      {"+", std::nullopt},
      {"+-5", std::nullopt},
      {"-+5", std::nullopt},
      {"--5", std::nullopt},
      {"-0", 0},
      {"007", 7},
      {"10 ", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(ParseDecimal(text), want) << text;
}

TEST(DeleteConfirmation, AnswersDecideBetweenGoingOnAbortingAndFailing) {
  sdk::stratova::terminal::SetColorOutputForTesting(false);
  struct Case {
    std::string input;
    bool force;
    std::optional<Confirmation> want;  // nullopt: exit error of code 1
    std::string out;
    std::string error;
  };
  // The typed answer follows the prompt in the expected output. At end of input nothing was typed,
  // yet the line is still ended.
  const std::string q = "This will delete instance i-1 and cannot be undone. Continue?> ";
  // A bare line end counts as no. With force the input is empty and must stay unread: reading it
  // would give the EOF error of the case before.
  const Case cases[] = {
      {"y\n", false, Confirmation::kGoOn, q + "y\n", ""},
      {"YES\n", false, Confirmation::kGoOn, q + "YES\n", ""},
      {"n\n", false, Confirmation::kAborted, q + "n\nAborted.\n", ""},
      {"No\n", false, Confirmation::kAborted, q + "No\nAborted.\n", ""},
      {"\n", false, Confirmation::kAborted, q + "\nAborted.\n", ""},
      {"maybe\n", false, std::nullopt, q + "maybe\n", "input must be 'y', 'n', 'yes' or 'no'"},
      {"", false, std::nullopt, q + "\n", "Could not read from input: EOF"},
      {"", true, Confirmation::kGoOn, "", ""},
  };
  CommandLine line("instance-delete");
  for (const auto& c : cases) {
    Terminal term(c.input);
    FakePluginContext ctx = kx::fakes::KXUser();
    Steps steps(term.ui, ctx);
    using Flags = std::map<std::string, std::string, std::less<>>;
    const cli::Context args = line.Parse({"i-1"}, c.force ? Flags{{"force", "true"}} : Flags{});
    auto got = steps.ConfirmDelete(
        args, "This will delete instance {{.InstanceID}} and cannot be undone. Continue?",
        {{"InstanceID", "i-1"}});
    EXPECT_EQ(term.out.text, c.out) << c.input;
    EXPECT_EQ(term.err.text, "") << c.input;
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << c.input;
      EXPECT_EQ(*got, *c.want) << c.input;
    } else {
      ASSERT_FALSE(got.has_value()) << c.input;
      EXPECT_EQ(got.error().code, 1);
      // The text travels in the error and is not printed, as the two stream checks above show.
      EXPECT_EQ(got.error().message, c.error);
    }
  }
}

TEST(FileArgument, ReadsNamedFileOrTakesValueAsTyped) {
  sdk::stratova::terminal::SetColorOutputForTesting(false);
  platform::FakeFileSystem files;
  files.Put("/data/init.yaml", "#cloud-config\n");
  Terminal term;
  FakePluginContext ctx = kx::fakes::KXUser();
  Steps steps(term.ui, ctx, files);

  EXPECT_EQ(steps.FileArgument("@/data/init.yaml"), "#cloud-config\n");
  EXPECT_EQ(steps.FileArgument("inline text"), "inline text");
  // Only a leading @ marks a file name.
  EXPECT_EQ(steps.FileArgument("a@b"), "a@b");
  EXPECT_EQ(term.out.text, "");

  auto missing = steps.FileArgument("@/data/none");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, 1);
  // Empty because the failure has already been printed; the code still reports it to the caller.
  EXPECT_EQ(missing.error().message, "");
  EXPECT_EQ(
      term.out.text,
      "FAILED\nfailed reading file @/data/none: open /data/none: no such file or directory\n\n");
}

TEST(ProgressLine, ColoursAccountAndUserAndStaysQuietForJSON) {
  sdk::stratova::terminal::SetColorOutputForTesting(true);
  CommandLine line("instance");
  Terminal term;
  FakePluginContext ctx = kx::fakes::KXUser();
  Steps steps(term.ui, ctx);
  const std::string id =
      "Getting instance {{.InstanceID}} under account {{.AccountName}} as user {{.Username}}...";
  // Runs first, while the output is still empty, so that any text printed here would be seen.
  steps.Progress(line.Parse({"x"}, {{"json", "true"}}), id, {{"InstanceID", "x"}});
  EXPECT_EQ(term.out.text, "");
  steps.Progress(line.Parse({"x"}), id, {{"InstanceID", "x"}});
  // Account and user are coloured by Progress itself; the instance ID, passed as a bare string, is
  // not.
  EXPECT_EQ(term.out.text,
            "Getting instance x under account \x1b[36;1mmy-account\x1b[0m as user "
            "\x1b[36;1muser@example.com\x1b[0m...\n");
  sdk::stratova::terminal::SetColorOutputForTesting(false);
}

TEST(ServiceFailure, FailedLineGoesToErrorStreamAndTextToOutput) {
  sdk::stratova::terminal::SetColorOutputForTesting(false);
  struct Case {
    std::string failed_id;
    std::string text;
    std::string out;
    std::string err;
  };
  // The text is followed by two line ends, so one that ends in its own gives three. A deadline
  // error is replaced by a message about the time-out.
  const Case cases[] = {
      {"", "Instance not found\n", "FAILED\nInstance not found\n\n\n", ""},
      {"Failed to list images.", "boom", "FAILED\nboom\n\n", "FAILED\nFailed to list images.\n\n"},
      {"", "context deadline exceeded",
       "FAILED\nTimed out trying to connect to Quenor Cloud Vantor.\n\n", ""},
  };
  for (const auto& c : cases) {
    Terminal term;
    FakePluginContext ctx = kx::fakes::KXUser();
    Steps steps(term.ui, ctx);
    // An empty failed_id picks the overload that writes nothing to the error stream.
    auto r = c.failed_id.empty() ? steps.ServiceFailure(c.text)
                                 : steps.ServiceFailure(c.failed_id, c.text);
    EXPECT_EQ(r.error().code, 1);
    EXPECT_EQ(r.error().message, "");
    EXPECT_EQ(term.out.text, c.out) << c.text;
    EXPECT_EQ(term.err.text, c.err) << c.text;
  }
}

// Text from the server or the command line cannot spell the program's own
// colours (a name faking a green "OK"), reorder a line or start a row.
TEST(OutsideText, ReachesTheTerminalPlainBeforeOurColours) {
  // U+FFFD in UTF-8, expected in place of the control characters from outside, except for line
  // breaks within a cell.
  const std::string r = "\xef\xbf\xbd";
  const std::string fake_ok = "\x1b[32;1mOK\x1b[0m";
  for (const bool colour : {false, true}) {
    sdk::stratova::terminal::SetColorOutputForTesting(colour);
    Terminal term;
    FakePluginContext ctx = kx::fakes::KXUser();
    Steps steps(term.ui, ctx);
    steps.ProgressAlways(
        "Deleting key {{.KeyID}} under account {{.AccountName}} as user {{.Username}}...",
        {{"KeyID", Steps::Entity(fake_ok)}});
    // The first column is as wide as "b", the mark and "[1m": 1 + 1 + 3 = 5 columns, plus a gap of
    // 3, so "ID" is followed by six spaces. After "evil" come three marks, for the line separator,
    // the tab and the escape that opens fake_ok.
    steps.ListTable(HeaderTable(), {"ID", "Name"},
                    {{"a\nb\x1b[1m",
                      "x\xe2\x80\xae"
                      "evil\xe2\x80\xa8\t" +
                          fake_ok},
                     {"c", "d"}});
    steps.DetailView(HeaderTable(), {{"Name", "n\x1b[0m\n" + fake_ok}});
    (void)steps.ServiceFailure("not found: " + fake_ok);
    // Takes out our own colours, so an escape left over came from outside. A fake colour let
    // through could be taken out too, which is why the checks below look for the mark before
    // "[32;1mOK".
    const std::string out = sdk::stratova::terminal::Decolorize(term.out.text);
    EXPECT_EQ(out.find("\x1b"), std::string::npos) << colour << "\n" << out;
    EXPECT_NE(out.find("Deleting key " + r + "[32;1mOK" + r + "[0m under"), std::string::npos)
        << out;
    // The line break stays inside its cell: a continuation line with the
    // other cell empty.
    EXPECT_NE(out.find("ID      Name   \n"
                       "a       x" +
                       r + "evil" + r + r + r + "[32;1mOK" + r +
                       "[0m   \n"
                       "b" +
                       r +
                       "[1m      \n"
                       "c       d   \n"),
              std::string::npos)
        << out;
    // The second line of the value is indented by seven columns, the width of "Name" and the gap.
    EXPECT_NE(out.find("Name   n" + r + "[0m   \n       " + r + "[32;1mOK" + r + "[0m   \n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("FAILED\nnot found: " + r + "[32;1mOK" + r + "[0m\n"), std::string::npos)
        << out;
    if (colour) {
      EXPECT_NE(term.out.text.find("\x1b[36;1m"), std::string::npos) << "our own colours stay";
    }
  }
  sdk::stratova::terminal::SetColorOutputForTesting(false);
}

}  // namespace
}  // namespace vt::plugin::commands::kx
