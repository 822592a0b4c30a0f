// The help template language over any template text: rendered or refused,
// and the tab alignment over any output.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/template.h"

// Renders the input as a template over one fixed value tree, then aligns the tabs of the result.
// The raw input goes through AlignTabs as well, so the alignment also meets bytes that no
// rendering produced. The tree is const and built on the first call, so later runs reuse it
// unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view templ(reinterpret_cast<const char*>(data), size);
  static const vt::cli::TemplateValue kData = [] {
    vt::cli::TemplateValue flags =
        vt::cli::TemplateValue::List({"--json\tFormat output in JSON", "-f\tForce"});
    vt::cli::TemplateValue command = vt::cli::TemplateValue::Record();
    command.Set("Name", "key").Set("Usage", "Get a key").Set("Flags", flags).Set("Empty", "");
    vt::cli::TemplateValue root = vt::cli::TemplateValue::Record();
    root.Set("Command", command)
        .Set("Commands", vt::cli::TemplateValue::List({command, command}))
        .Set("Name", "x");
    return root;
  }();
  auto rendered = vt::cli::RenderTemplate(templ, kData);
  if (rendered) (void)vt::cli::AlignTabs(*rendered);
  (void)vt::cli::AlignTabs(templ);
  return 0;
}
