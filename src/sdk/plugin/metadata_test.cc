/*
 * Pins the exact text of the metadata answer and the rules by which names are listed. The expected
 * JSON is spread over adjacent raw strings that join into one, so a moved key, an added blank or a
 * changed escape fails the comparison. Filled, empty and default records are encoded, so that each
 * list is seen both set and unset.
 */
#include "sdk/plugin/metadata.h"

#include <gtest/gtest.h>

namespace vt::sdk::plugin {
namespace {

TEST(PluginMetadata, EncodesCompactInDeclarationOrder) {
  PluginMetadata m;
  m.Name = "vantor-ng";
  m.Version = {0, 1, 0};
  m.MinCliVersion = {0, 13, 1};
  m.Namespaces = std::vector<Namespace>{
      {"", "vt-ng", std::nullopt, "Manage Quenor Cloud next generation Vantor (Beta)"}};
  Command image;
  image.Namespace = "vt-ng";
  image.Name = "image";
  image.Description = "View details of an image";
  image.Usage = "${COMMAND_NAME} vt-ng image IMAGE_ID [--json]";
  // Filled by position: Name, Description, HasValue, Hidden. A new field in the middle of Flag
  // would shift these values.
  image.Flags = std::vector<Flag>{{"json", "Format output in JSON", false, false}};
  m.Commands = std::vector<Command>{image};
  m.SDKVersion = {0, 2, 0};
  EXPECT_EQ(
      EncodeMetadata(m),
      R"j({"Name":"vantor-ng","Aliases":null,"Version":{"Major":0,"Minor":1,"Build":0},)j"
      R"j("MinCliVersion":{"Major":0,"Minor":13,"Build":1},"Namespaces":[{"ParentName":"","Name":"vt-ng",)j"
      R"j("Aliases":null,"Description":"Manage Quenor Cloud next generation Vantor (Beta)"}],"Commands":[)j"
      R"j({"Namespace":"vt-ng","Name":"image","Alias":"","Aliases":null,"Description":"View details of an image",)j"
      R"j("Usage":"${COMMAND_NAME} vt-ng image IMAGE_ID [--json]","Flags":[{"Name":"json",)j"
      R"j("Description":"Format output in JSON","HasValue":false,"Hidden":false}],"Hidden":false}],)j"
      R"j("SDKVersion":{"Major":0,"Minor":2,"Build":0}})j");
}

TEST(PluginMetadata, UnsetListsAreNullAndEmptyListsAreArrays) {
  PluginMetadata m;
  // The type is spelled out because a bare {} would reset the optional to unset, which is written
  // as null and not as [].
  m.Aliases = std::vector<std::string>{};
  m.Commands = std::vector<Command>{};
  Command c;
  c.Name = "a<b>&\"\n";
  c.Alias = "x";
  c.Aliases = std::vector<std::string>{"y", "z"};
  c.Flags = std::vector<Flag>{};
  c.Hidden = true;
  m.Commands->push_back(c);
  // A default Command beside the filled one shows null for Aliases and Flags where the other has
  // arrays.
  m.Commands->push_back(Command{});
  // The numbers keep a minus sign and go beyond 32 bits.
  m.Version = {-1, 0, 9000000000};
  EXPECT_EQ(
      EncodeMetadata(m),
      R"j({"Name":"","Aliases":[],"Version":{"Major":-1,"Minor":0,"Build":9000000000},)j"
      R"j("MinCliVersion":{"Major":0,"Minor":0,"Build":0},"Namespaces":null,"Commands":[)j"
      R"j({"Namespace":"","Name":"a\u003cb\u003e\u0026\"\n","Alias":"x","Aliases":["y","z"],)j"
      R"j("Description":"","Usage":"","Flags":[],"Hidden":true},)j"
      R"j({"Namespace":"","Name":"","Alias":"","Aliases":null,"Description":"","Usage":"","Flags":null,)j"
      R"j("Hidden":false}],"SDKVersion":{"Major":0,"Minor":0,"Build":0}})j");
}

TEST(PluginMetadata, NameAndAliases) {
  using V = std::vector<std::string>;
  struct Case {
    Names aliases;
    std::string alias;
    V want;
  };
  const Case cases[] = {
      {std::nullopt, "", V{"n"}},
      {std::nullopt, "a", V{"n", "a"}},
      {V{}, "a", V{"n", "a"}},
      {V{"x", "y"}, "a", V{"n", "x", "y"}},
  };
  for (const auto& c : cases) {
    Command cmd;
    cmd.Name = "n";
    cmd.Alias = c.alias;
    cmd.Aliases = c.aliases;
    EXPECT_EQ(cmd.NameAndAliases(), c.want);
  }
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((Namespace{"", "vt-ng", V{"vt"}, ""}.NameAndAliases()), (V{"vt-ng", "vt"}));
  PluginMetadata m;
  m.Name = "p";
  EXPECT_EQ(m.NameAndAliases(), V{"p"});
}

TEST(PluginMetadata, VersionStringKeepsZero) {
  EXPECT_EQ((VersionType{0, 0, 0}.String()), "0.0.0");
  EXPECT_EQ((VersionType{0, 13, 1}.String()), "0.13.1");
}

}  // namespace
}  // namespace vt::sdk::plugin
